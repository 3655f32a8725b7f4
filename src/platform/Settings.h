#pragma once

#include <QString>
#include <QUrl>

namespace vst::settings {

// Base addresses of the remote services. Each is a setting: an environment
// variable, with the local stand-in server as the default.
//   VESTORIA_MAKER_URL      the maker's server (web site, showroom, accounts, updates, forum)
//   VESTORIA_CATALOGUE_URL  the apparel catalogue service
//   VESTORIA_WEATHER_URL    the weather service
QUrl makerUrl();
QUrl catalogueUrl();
QUrl weatherUrl();
// The apparel catalogue's keys and product pages, settings with the values the
// program ships with as defaults. The key and the tag are never logged.
//   VESTORIA_CATALOGUE_KEY    the access key id every search carries
//   VESTORIA_CATALOGUE_TAG    the affiliate tag every search carries
//   VESTORIA_PRODUCT_SITE     where the product pages are (http or https; by
//                             default the catalogue's own address)
//   VESTORIA_PRODUCT_QUERY    the query of a product page's address
QString catalogueAccessKey();
QString catalogueAssociateTag();
QUrl productPageSite();
QString productPageQuery();

// The maker's public key for update archives (Ed25519, hex), the setting
// VESTORIA_UPDATE_KEY; empty when unset, and then no update can be verified.
QString updateKey();
// An address below a base: the base's path joined with a relative path.
QUrl below(const QUrl &base, const QString &path);

} // namespace vst::settings
