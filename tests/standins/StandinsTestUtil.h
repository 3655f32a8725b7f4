#pragma once

#include "StandinServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

// Small helpers shared by the stand-in server's tests.
namespace standins_test {

using Form = QList<std::pair<QString, QString>>;
using vst::test::StandinServer;

inline StandinServer::Reply post(const StandinServer &server, const QString &pathAndQuery, const Form &fields)
{
    return StandinServer::fetch(server.url(pathAndQuery), "POST", StandinServer::formBody(fields),
                                "application/x-www-form-urlencoded");
}

// The living password helpers (vestoria-hasher) that the process started.
inline QList<qint64> hashingHelpers(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : f.readAll().split(' ')) {
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(child.trimmed())));
            if (!child.trimmed().isEmpty() && QFileInfo(exe).fileName() == QLatin1String("vestoria-hasher"))
                out.append(child.trimmed().toLongLong());
        }
    }
    return out;
}

inline StandinServer::Reply get(const StandinServer &server, const QString &pathAndQuery)
{
    return StandinServer::fetch(server.url(pathAndQuery));
}

// A parsed XML reply, read the way the application reads its replies: the first
// element of a name anywhere in the document.
class Xml {
public:
    explicit Xml(const QByteArray &body) { m_ok = m_doc.load_buffer(body.constData(), static_cast<size_t>(body.size())); }
    bool ok() const { return bool(m_ok); }
    bool has(const char *name) const { return !m_doc.select_node(xpath(name).c_str()).node().empty(); }
    QString value(const char *name) const
    {
        const pugi::xml_node n = m_doc.select_node(xpath(name).c_str()).node();
        return QString::fromUtf8(n.first_child().value());
    }
    QStringList values(const char *path) const
    {
        QStringList out;
        for (const auto &n : m_doc.select_nodes(path))
            out << QString::fromUtf8(n.node().first_child().value());
        return out;
    }
    const pugi::xml_document &doc() const { return m_doc; }

private:
    static std::string xpath(const char *name) { return std::string("//") + name; }
    pugi::xml_document m_doc;
    pugi::xml_parse_result m_ok;
};

} // namespace standins_test
