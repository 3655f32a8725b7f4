#pragma once

// The forum as the forum window talks to it: the wardrobe's forum identity (the
// nickname rule and the generated password), the info page, the forum page's
// address, the post and its answers, and which addresses the viewer may show.
// No widget here.

#include "platform/FormEncode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>

class QRandomGenerator;

namespace forum {

// Both the default nickname and the default password of every wardrobe.
inline const QString defaultWord = QStringLiteral("vozorozad");

// Whether a text, trimmed, is the default word in any letter case.
bool isDefaultWord(const QString &text);

// A forum password of a wardrobe's own: "vt_", two groups of four decimal digits,
// each drawn uniformly from 0 to 9999, and "_frm". The program draws from the
// system's secure source.
QString generatePassword(QRandomGenerator &source);
QString generatePassword();

// What the nickname rule does with the nickname field's text.
struct NicknameResult {
    // The text the nickname field is given; equal to the nickname when it stays.
    QString nickname;
    QString password;
};
// The default word (in any case, with blanks around it) becomes exactly the
// default word with the default password. Any other nickname gets the wardrobe's
// own password, or, while the wardrobe still has the default one, a new generated
// password (drawn by makePassword).
NicknameResult nicknameRule(const QString &nickname, const QString &wardrobePassword,
                            const std::function<QString()> &makePassword = [] { return generatePassword(); });

// The info page's explanation of the forum identity: its paragraphs separated by
// carriage returns, ready for "Actual password: " and the password.
QString informacion();
// The whole info page.
QString infoPage(const QString &informacion, const QString &password);

// The forum page below the maker's server: /foro/foro.php?nada=<random>#abajo.
QUrl forumPageUrl(const QUrl &maker, double random);
// The same with a fresh random value in [0, 1).
QUrl forumPageUrl(const QUrl &maker);
// Where the message is posted.
QUrl postUrl(const QUrl &maker);

// Why a post is refused before anything is sent: an empty password, or a nickname
// of one's own with the default password (both trimmed, ignoring case).
bool badPassword(const QString &nickname, const QString &password);

// The post's fields, untrimmed, in this order: dato1, dato2, mensaje.
vst::FormFields postFields(const QString &nickname, const QString &password, const QString &message);

enum class Answer { Ok, New, Taken, Other };
// The forum server's answer, compared whole without regard to letter case and
// with nothing trimmed: "mensaje=ok", "mensaje=nuevo", "mensaje=mal", or another.
Answer readAnswer(const QByteArray &body);

// What the forum viewer does with an address it is asked to go to.
enum class Navigation { Show, OpenInBrowser, Refuse };
// Pages of the maker's server (same scheme, host and port) show in the viewer.
// A link the user follows to another http(s) address opens in the browser; every
// other address, and any other way of leaving the server, is refused.
Navigation navigation(const QUrl &target, const QUrl &maker, bool userFollowedLink);

// The link the user clicked in the forum page: the one address that may then leave
// for the browser, once, and only shortly after the click. A page's script can
// neither click for the user nor change where the click goes: a click on no link,
// or a page that sends the click elsewhere, lets nothing out. The view reports the
// click and the page's wish to leave in either order.
class ClickedLink {
public:
    // How long a click, or a wish to leave that the click has not caught up with
    // yet, counts.
    static constexpr qint64 lifetimeMs = 5000;

    // The user clicked the page at `at`; link is the address of the link clicked, as
    // the page had it at that moment, or empty when the click was on no link. True
    // when the page asked to leave for that very address just before (the reports
    // crossed): it is to be opened now, and the click is used up.
    bool click(const QUrl &link, const QDateTime &at);
    // The page asks at `at` to leave for url. True when url is the link just
    // clicked, which this uses up; otherwise the wish is kept for a moment, in case
    // the click behind it is reported after it.
    bool leave(const QUrl &url, const QDateTime &at);
    // Another page shows: what was clicked before counts no more.
    void forget();

private:
    QUrl m_link;
    QDateTime m_clickedAt;
    QUrl m_asked;
    QDateTime m_askedAt;
};

} // namespace forum
