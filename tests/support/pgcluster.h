#pragma once

// A throwaway PostgreSQL cluster of a test's own, for a test that stops and starts its server:
// made in a temporary folder, listening on 127.0.0.1 and a free port only, trusted for local
// connections, stopped and removed at the end. When the tests run as root, the server runs under
// the "postgres" system user, as PostgreSQL refuses to run as root. Tests that only need a server
// use the one ./test.sh starts (testpostgres.h).

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

class PgCluster
{
public:
    static constexpr const char* User = "corvane";

    PgCluster() = default;
    ~PgCluster() { stop(); }

    // False, with the reason in error(), when the PostgreSQL server programs are not installed
    // or the cluster does not start.
    bool start()
    {
        m_binDir = findBinDir();
        if (m_binDir.isEmpty())
            return fail(QStringLiteral("PostgreSQL server programs not found"));
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            return fail(QStringLiteral("Qt driver QPSQL missing"));
        // Run as root, the server's own user must reach the cluster's folder: the test's
        // folder may lie below one that only root may enter.
        m_dir =
            geteuid() == 0
                ? std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/corvane-pgcluster-XXXXXX"))
                : std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            if (!pw)
                return fail(QStringLiteral("no postgres system user"));
            if (chown(qPrintable(m_dir->path()), pw->pw_uid, pw->pw_gid) != 0)
                return fail(QStringLiteral("cannot hand the folder to postgres"));
            m_runAs = QStringLiteral("postgres");
        }
        m_port = freePort();
        const QString data = m_dir->filePath(QStringLiteral("data"));
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QString::fromLatin1(User), QStringLiteral("--no-sync"),
                  QStringLiteral("-E"), QStringLiteral("UTF8")}))
            return false;
        return startServer();
    }

    // Starts the server of a cluster made by start again, on the same port, after stopServer.
    bool startServer()
    {
        if (!m_dir || m_running)
            return m_running;
        // TCP on 127.0.0.1 only: no Unix socket, whose path could be too long for a test folder.
        const QString options =
            QStringLiteral("-p %1 -h 127.0.0.1 -c unix_socket_directories='' -c fsync=off")
                .arg(m_port);
        if (!run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")),
                  QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"),
                  QStringLiteral("60"), QStringLiteral("-l"),
                  m_dir->filePath(QStringLiteral("server.log")), QStringLiteral("start")}))
            return false;
        m_running = true;
        return true;
    }

    // Stops the server and keeps the cluster. "fast" ends every session at once, as a server
    // restart does; "immediate" as a crash does.
    bool stopServer(const QString& mode = QStringLiteral("fast"))
    {
        if (!m_running)
            return true;
        m_running = false;
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), m_dir->filePath(QStringLiteral("data")),
                    QStringLiteral("-m"), mode, QStringLiteral("-w"), QStringLiteral("-t"),
                    QStringLiteral("30"), QStringLiteral("stop")});
    }

    void stop() { stopServer(QStringLiteral("immediate")); }

    // Makes an empty database with the given name.
    bool createDatabase(const QString& name)
    {
        const QString connection = QStringLiteral("pgcluster-admin");
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(m_port);
            db.setUserName(QString::fromLatin1(User));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (db.open()) {
                QSqlQuery query(db);
                // The name is the test's own constant, never outside input.
                done = query.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
                if (!done)
                    m_error = query.lastError().text();
                db.close();
            } else {
                m_error = db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return done;
    }

    int port() const { return m_port; }
    QString error() const { return m_error; }

private:
    static QString findBinDir()
    {
        QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString bin = root.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        return QString();
    }

    static int freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_dir->path());
        const QString path = m_binDir + QLatin1Char('/') + program;
        if (m_runAs.isEmpty())
            process.start(path, arguments);
        else
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), path} +
                              arguments);
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished(5000);
            return fail(program + QStringLiteral(" did not finish"));
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return fail(program + QStringLiteral(" failed: ") +
                        QString::fromLocal8Bit(process.readAll()));
        return true;
    }

    bool fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_binDir;
    QString m_runAs;
    QString m_error;
    int m_port = 0;
    bool m_running = false;
};
