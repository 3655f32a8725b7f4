/*
 * Keeps the forum's rules as plain functions of strings, URLs and times, with no widget or network
 * traffic. ClickedLink pairs the user's click with the page's wish to leave: whichever report
 * comes first is stored with its time, and the second lets the link out only if its URL matches
 * and it arrives within lifetimeMs.
 */
#include "ForumRules.h"
#include "platform/HttpSocket.h"

#include "platform/Settings.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace forum {

bool isDefaultWord(const QString &text)
{
    return text.trimmed().compare(defaultWord, Qt::CaseInsensitive) == 0;
}

QString generatePassword(QRandomGenerator &source)
{
    // Each group is written as the last four digits of its number plus 10000.
    const auto group = [&source] { return QString::number(source.bounded(10000) + 10000).right(4); };
    const QString first = group();
    const QString second = group();
    return QStringLiteral("vt_") + first + second + QStringLiteral("_frm");
}

QString generatePassword()
{
    return generatePassword(*QRandomGenerator::system());
}

NicknameResult nicknameRule(const QString &nickname, const QString &wardrobePassword,
                            const std::function<QString()> &makePassword)
{
    // The default nickname is checked first, so it keeps the default password whatever the
    // wardrobe holds.
    if (isDefaultWord(nickname))
        return {defaultWord, defaultWord};
    if (isDefaultWord(wardrobePassword))
        return {nickname, makePassword()};
    return {nickname, wardrobePassword.trimmed()};
}

QString informacion()
{
    const QChar cr(13);
    const QString paragraphs[] = {
        QStringLiteral("You may use the 'vozorozad' nickname or create your own nicknames."),
        QStringLiteral("If you create your own nicknames a password will be created randomly to reserve your "
                       "nickname exclusivity in the forum."),
        QStringLiteral("You don't need to remember the password because is saved in your wardrobe."),
        QStringLiteral("All your nicknames that are created within the same wardrobe will use the same  password."),
        QStringLiteral("This is only a forum for casual chat, for that reason the system use a simple very low "
                       "security level."),
        QStringLiteral("To preserve the privacy of your participation no other personal info is transmitted to the "
                       "forum."),
    };
    // The text opens with one carriage return, puts two between paragraphs and three after the
    // last: 1 + 5 × 2 + 3 = 14 for the six paragraphs.
    QString text(cr);
    for (size_t i = 0; i < std::size(paragraphs); ++i)
        text += paragraphs[i] + QString(i + 1 < std::size(paragraphs) ? 2 : 3, cr);
    return text;
}

QString infoPage(const QString &informacion, const QString &password)
{
    return informacion + QStringLiteral("Actual password: ") + password;
}

QUrl forumPageUrl(const QUrl &maker, double random)
{
    QUrl url = vst::settings::below(maker, QStringLiteral("foro/foro.php"));
    // QString::number writes the double with six significant digits, so 0.123456789 gives
    // nada=0.123457.
    url.setQuery(QStringLiteral("nada=") + QString::number(random));
    url.setFragment(QStringLiteral("abajo"));
    return url;
}

QUrl forumPageUrl(const QUrl &maker)
{
    return forumPageUrl(maker, QRandomGenerator::global()->generateDouble());
}

QUrl postUrl(const QUrl &maker)
{
    return vst::settings::below(maker, QStringLiteral("foro/nuevo_mensaje.php"));
}

bool badPassword(const QString &nickname, const QString &password)
{
    // An empty password is refused even with the default nickname; the default password is refused
    // only with a nickname of one's own.
    if (password.trimmed().isEmpty())
        return true;
    return !isDefaultWord(nickname) && isDefaultWord(password);
}

vst::FormFields postFields(const QString &nickname, const QString &password, const QString &message)
{
    return {{QStringLiteral("dato1"), nickname},
            {QStringLiteral("dato2"), password},
            {QStringLiteral("mensaje"), message}};
}

Answer readAnswer(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    const auto is = [&text](const char *answer) {
        return text.compare(QLatin1String(answer), Qt::CaseInsensitive) == 0;
    };
    if (is("mensaje=ok"))
        return Answer::Ok;
    if (is("mensaje=nuevo"))
        return Answer::New;
    if (is("mensaje=mal"))
        return Answer::Taken;
    return Answer::Other;
}

Navigation navigation(const QUrl &target, const QUrl &maker, bool userFollowedLink)
{
    if (!vst::isWebAddress(target))
        return Navigation::Refuse;
    const QString scheme = target.scheme().toLower();
    // A port missing from either URL counts as 443 for https and 80 otherwise, so an https address
    // without a port and one with port 443 are the same server.
    const bool sameServer = scheme == maker.scheme().toLower()
        && target.host().compare(maker.host(), Qt::CaseInsensitive) == 0
        && target.port(scheme == QLatin1String("https") ? 443 : 80)
            == maker.port(maker.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    if (sameServer)
        return Navigation::Show;
    return userFollowedLink ? Navigation::OpenInBrowser : Navigation::Refuse;
}

namespace {

// Whether something that happened at `then` still counts at `now`. A clock that
// went back counts as time gone by.
bool recent(const QDateTime &then, const QDateTime &now)
{
    if (!then.isValid() || !now.isValid())
        return false;
    // msecsTo is negative when now is before then; exactly 5000 ms still counts, 5001 does not.
    const qint64 age = then.msecsTo(now);
    return age >= 0 && age <= ClickedLink::lifetimeMs;
}

} // namespace

bool ClickedLink::click(const QUrl &link, const QDateTime &at)
{
    // A pending wish to leave is used up by any click, matched or not; an empty link never
    // matches.
    const bool crossed = !link.isEmpty() && link == m_asked && recent(m_askedAt, at);
    m_asked.clear();
    if (crossed) {
        m_link.clear();
        return true;
    }
    // An unmatched click, even one on no link, replaces the previous one; an empty link is stored
    // but leave never matches an empty url.
    m_link = link;
    m_clickedAt = at;
    return false;
}

bool ClickedLink::leave(const QUrl &url, const QDateTime &at)
{
    if (!url.isEmpty() && url == m_link && recent(m_clickedAt, at)) {
        m_link.clear();
        m_asked.clear();
        return true;
    }
    // Only the latest unmatched wish is kept, so a second one replaces the first before its click
    // arrives.
    m_asked = url;
    m_askedAt = at;
    return false;
}

void ClickedLink::forget()
{
    m_link.clear();
    m_asked.clear();
}

} // namespace forum
