// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/socket.h>
#include <QSslKey>
#include <QSslServer>
#include <QtTest>

#include "db/database.h"
#include "directory/directory_lookup.h"
#include "directory/http_answer.h"
#include "directory/page_text.h"
#include "directory/result_page.h"
#include "support/table_dump.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"

using namespace ringwise;
using State = DirectoryLookup::State;

namespace {

constexpr qint64 kLimit = DirectoryLookup::kDefaultMaxResponseBytes;
const QByteArray kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
const QByteArray kArrow =
    R"(<td><img src="../img/oplysningen/ikoner/resultat-pil.gif" width="15" height="12"></td>)";

QByteArray readPage(const QString &name) {
    QFile file(QFINDTESTDATA("data/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A lookup on a real database file, the clients' lines and the user's messages collected, and
// the directory on loopback (over HTTPS with the certificate, if one is given): it records
// what each connection sends and, unless silent, answers a complete request with the head
// (firstHeads for the first connections) and the page (its first sendOnly bytes, if set) in pieces
// of pieceSize bytes (0: one piece), then closes or resets the connection.
struct Fixture : QObject {
    test::TempEnvironment env;
    Database db;
    CallRecord record;
    std::unique_ptr<QTcpServer> server;
    QString host;
    QList<QByteArray> firstHeads;
    QByteArray head = kHead;
    QByteArray answer;
    int pieceSize = 0;
    qsizetype sendOnly = -1;
    bool silent = false;
    bool reset = false;
    QList<QByteArray> requests;
    QStringList lines;
    QStringList reports;
    DirectoryLookup lookup;

    explicit Fixture(int timeoutMs = 5000, qint64 maxBytes = kLimit,
                     const test::TestCertificate *served = nullptr,
                     const QSslConfiguration &trusted = QSslConfiguration::defaultConfiguration())
        : lookup(
              db, record, [this] { return host; }, [this](const QString &line) { lines << line; },
              [this](const QString &title, const QString &text) { reports << title + ": " + text; },
              timeoutMs, maxBytes, trusted) {
        db.open(env.filePath("lookup.db"), Database::OpenMode::CreateIfMissing);
        server = served ? tlsServer(*served) : std::make_unique<QTcpServer>();
        server->listen(QHostAddress::LocalHost, 0);
        host = directoryHost();
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            QTcpSocket *socket = server->nextPendingConnection();
            requests.append(QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, i = requests.size() - 1] {
                requests[i] += socket->readAll();
                if (requests[i].endsWith("\r\n\r\n") && !silent)
                    respond(socket, i < firstHeads.size() ? firstHeads[i] : head);
            });
        });
    }
    static std::unique_ptr<QTcpServer> tlsServer(const test::TestCertificate &made) {
        QFile key(made.key);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(QSslCertificate::fromPath(made.certificate).value(0));
        serving.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(serving);
        return server;
    }
    QString directoryHost() const {
        const QString port = QString::number(server->serverPort());
        return qobject_cast<QSslServer *>(server.get()) ? "localhost:" + port
                                                        : "http://127.0.0.1:" + port;
    }
    void respond(QTcpSocket *socket, const QByteArray &answerHead) {
        auto rest = std::make_shared<QByteArray>(answerHead +
                                                 (sendOnly < 0 ? answer : answer.left(sendOnly)));
        const auto sendNext = [this, socket, rest,
                               size = pieceSize > 0 ? pieceSize : rest->size()] {
            if (rest->isEmpty())
                return reset ? resetConnection(socket) : socket->disconnectFromHost();
            socket->write(rest->left(size));
            rest->remove(0, size);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, sendNext);
        sendNext();
    }
    // Closing with a zero linger time sends a reset instead of the orderly end.
    static void resetConnection(QTcpSocket *socket) {
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
    }
    // A new call from a number in no contact, as call logging leaves it.
    CallFields unknownCall(const QString &number) {
        db.exec("INSERT INTO tblContacts (Unrecognized) VALUES(?)", {number});
        record.ResetCallDisplay();
        record.set(CallField::Number, number);
        for (int field = int(CallField::Name); field <= int(CallField::Email); ++field)
            record.set(CallField(field), " ");
        record.set(CallField::ContactId, QString::number(db.lastInsertRowId()));
        return record.fields();
    }
    QString fullName(const CallFields &call) {  // as SQL quote() writes it
        const QString sql = "SELECT quote(FullName) AS v FROM tblContacts WHERE ID = ?";
        return db.query(sql, {call[CallField::ContactId]}).field("v");
    }
};

}  // namespace

class DirectoryTest : public QObject {
    Q_OBJECT

private slots:
    // A ServerDirectoryHost value: the scheme, host and port connected to, the Host header.
    void directoryAddress_data() {
        QTest::addColumn<QString>("parts");
        QTest::newRow("www.degulesider.dk") << "https|www.degulesider.dk|443|www.degulesider.dk";
        QTest::newRow("dir.example:8443") << "https|dir.example|8443|dir.example:8443";
        QTest::newRow("http://127.0.0.1:8080/") << "http|127.0.0.1|8080|127.0.0.1:8080";
        QTest::newRow("HTTP://dir.example") << "http|dir.example|80|dir.example";
        QTest::newRow("ftp://dir.example") << "";
    }
    void directoryAddress() {
        const auto url = splitUrl(lookupUrl(QTest::currentDataTag(), " 12345678"));
        QStringList parts;
        if (url)
            parts << (url->secure ? "https" : "http") << url->strHost << QString::number(url->lPort)
                  << url->request().split('\n').value(1).mid(6).trimmed();
        QTEST(parts.join('|'), "parts");
    }

    // Where a Location leads from http://127.0.0.1:8080/vbw/super/resultat.do?compPhone=1.
    void sameSiteRedirect_data() {
        QTest::addColumn<QString>("page");  // none: another site
        QTest::newRow("?compPhone=2#top") << "/vbw/super/resultat.do?compPhone=2";
        QTest::newRow("HTTP://127.0.0.1:8080/a b") << "/a%20b";
        QTest::newRow("https://127.0.0.1:8080/a") << "";
        QTest::newRow("http://127.0.0.1/a") << "";
        QTest::newRow("http://127.0.0.1:8080@evil.example/a") << "";
    }
    void sameSiteRedirect() {
        const auto from = splitUrl("http://127.0.0.1:8080/vbw/super/resultat.do?compPhone=1");
        const auto to = ringwise::sameSiteRedirect(*from, QTest::currentDataTag());
        QTEST(to ? to->strPage : QString(), "page");
    }

    // Bytes as UTF-8 where valid, else Latin-1; then character references.
    void pageText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *tag, const QByteArray &bytes, const QString &text) {
            QTest::newRow(tag) << bytes << text;
        };
        row("UTF-8 and Latin-1", "S\xc3\xb8ren \xc6r\xf8", "Søren Ærø");
        row("overlong, surrogate, cut", "\xc0\xaf\xed\xa0\x80S\xc3", "À¯í\u00a0\u0080SÃ");
        row("four bytes", "\xf0\x9f\x98\x80", "\U0001F600");
        row("markup", "&lt;b&gt; &quot;O&apos;Brien&quot;", "<b> \"O'Brien\"");
        row("letters", "&AElig;&aelig;&Oslash;&oslash;&Aring;&aring;&eacute;&uuml;", "ÆæØøÅåéü");
        row("numeric", "S&#248;ren S&#xF8;ren", "Søren Søren");
        row("no-break space", "&nbsp;Jens&nbsp;", " Jens ");
        row("invalid code points", "&#0;&#xD800;&#x110000;", "&#0;&#xD800;&#x110000;");
        row("left alone", "&amp;amp; &amp Co; A/S & B", "&amp; &amp Co; A/S & B");
    }
    void pageText() {
        QFETCH(QByteArray, bytes);
        QTEST(decodeCharacterReferences(decodePageText(bytes)), "text");
    }

    void httpAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("read");  // status|location|complete
        const auto row = [](const QByteArray &answer, const char *read) {
            QTest::newRow(answer.left(60).replace("\r\n", "|").constData()) << answer << read;
        };
        row("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n12345", "200||1");
        row("HTTP/1.0 200 OK\r\ncontent-length: 60\r\n\r\n12345</html>", "200||0");
        row("HTTP/1.0 200 OK\r\nContent-Length:3\r\n\r\n12345", "200||1");
        row("HTTP/1.0 200 OK\nContent-Length: 2\n\nab", "200||1");
        row("HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\n<html></HTML>", "200||1");
        row("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>", "200||0");
        row("HTTP/1.0 200 OK\r\nContent-Length: 0\r\nContent-Ty", "0||0");
        row("HTTP/1.1 301 Moved Permanently\r\nlocation:  /ny?a=b:c \r\nContent-Length: 0\r\n\r\n",
            "301|/ny?a=b:c|1");
        row("HTTP/1.1 503\r\n\r\n", "503||1");
        row("HTTP/1.1 2000 OK\r\n\r\n</html>", "0||1");
        row("<html></html>", "0||1");
        row("", "0||0");
    }
    void httpAnswer() {
        QFETCH(QByteArray, answer);
        const HttpAnswer read = HttpAnswer::read(answer);
        QTEST(QString("%1|%2|%3").arg(read.status).arg(read.location).arg(int(read.complete)),
              "read");
    }

    void pageNamesTheCaller_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QString>("stored");  // as SQL quote() writes it
        QTest::addColumn<QString>("name");    // in the line; none: "Error in Split"
        const auto row = [](const char *tag, const QByteArray &page, int pieceSize,
                            const char *stored, const char *name) {
            QTest::newRow(tag) << (page.isEmpty() ? readPage(tag) : page + "</html>") << pieceSize
                               << QString(stored) << QString(name);
        };
        row("name_with_blanks.html", {}, 0, "'Jens Hansen'", "Jens Hansen (New)");
        row("marker_twice.html", {}, 0, "'Anna Berg'", "Anna Berg (New)");
        row("no_marker.html", {}, 0, "'Unidentified'", "Unidentified");
        row("empty_cell.html", {}, 0, "''", " (New)");
        row("no_end_of_cell.html", {}, 0, "NULL", "");
        row("apostrophe_and_reference.html", {}, 0, "'O''Brien & Søn'", "O'Brien & Søn (New)");
        row("soeren_utf8.html", {}, 1, "'Søren'", "Søren (New)");
        row("tags stay", kArrow + "<td><b>Jens</b></td>", 0, "'<b>Jens</b>'", "<b>Jens</b> (New)");
        row("end of cell first", kArrow + "</td><td>Jens</td>", 0, "NULL", "");
        row("second arrow first", kArrow + "<td>A" + kArrow + "<td>B</td>", 0, "NULL", "");
        row("arrow of another size",
            "<table class=\"resultat\">pil.gif\" width=\"15\" height=\"13\"></td><td>X</td>", 0,
            "'Unidentified'", "Unidentified");
    }
    void pageNamesTheCaller() {
        QFETCH(QByteArray, page);
        QFETCH(int, pieceSize);
        QFETCH(QString, stored);
        QFETCH(QString, name);
        Fixture f;
        QVERIFY(!page.isEmpty());
        f.answer = page;
        f.pieceSize = pieceSize;
        const CallFields call = f.unknownCall("12345678");
        f.lookup.StartLookup(call);
        QCOMPARE(f.lookup.state(), State::Connecting);
        QTRY_COMPARE(f.lookup.state(), State::Idle);
        const bool failed = name.isEmpty();
        QCOMPARE(f.lines,
                 failed ? QStringList() : QStringList{"CALL_:,12345678," + name + ",,,,,"});
        QCOMPARE(f.reports, failed ? QStringList{"RingwiseServer: Error in Split"} : QStringList());
        QCOMPARE(f.fullName(call), stored);
        name.remove(" (New)");
        QCOMPARE(f.record.value(CallField::Name), failed ? " " : name);
    }

    // The request names the host, with the number trimmed and unescaped; a redirect on the
    // same site is followed; a second unknown call while the lookup runs is not looked up,
    // and the result names the first caller.
    void resultGoesToTheCallItWasStartedFor() {
        Fixture f;
        f.answer = readPage("name_with_blanks.html");
        f.firstHeads = {"HTTP/1.1 302 Found\r\nLocation: ny.do?id=7\r\n\r\n"};
        const CallFields first = f.unknownCall("  1111 1111 ");
        f.lookup.StartLookup(first);
        const CallFields second = f.unknownCall("22222222");
        f.lookup.StartLookup(second);
        QTRY_COMPARE(f.lookup.state(), State::Idle);

        const QByteArray host = "\r\nHost: 127.0.0.1:" + QByteArray::number(f.server->serverPort());
        QCOMPARE(f.requests,
                 QList<QByteArray>({"GET /vbw/super/resultat.do?compTrade=&compZip=&compCity=&"
                                    "compAddress=&compRegionID=&compPhone=1111 1111&Image51.x=0&"
                                    "Image51.y=0 HTTP/1.0" +
                                        host + "\r\n\r\n",
                                    "GET /vbw/super/ny.do?id=7 HTTP/1.0" + host + "\r\n\r\n"}));
        QCOMPARE(f.lines, QStringList{"CALL_:,1111 1111,Jens Hansen (New),,,,,"});
        QCOMPARE(f.fullName(first), "'Jens Hansen'");
        QCOMPARE(f.fullName(second), "NULL");
        QCOMPARE(f.record.fields(), second);
    }

    // Over HTTPS the directory's certificate must be trusted: here the test's own.
    void httpsDirectoryIsVerified() {
        const test::TestCertificate made;
        QVERIFY(made.valid);
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.setCaCertificates(QSslCertificate::fromPath(made.certificate));
        for (const bool trust : {true, false}) {
            Fixture f(5000, kLimit, &made,
                      trust ? trusted : QSslConfiguration::defaultConfiguration());
            f.answer = readPage("name_with_blanks.html");
            const CallFields call = f.unknownCall("12345678");
            f.lookup.StartLookup(call);
            QTRY_COMPARE(f.lookup.state(), State::Idle);
            QCOMPARE((f.lines + f.reports + QStringList{f.fullName(call)}).join('|'),
                     trust ? "CALL_:,12345678,Jens Hansen (New),,,,,|'Jens Hansen'"
                           : "RingwiseServer: The secure connection to the directory failed: "
                             "The certificate is self-signed, and untrusted|NULL");
        }
    }

    void failedLookupChangesNothing_data() {
        QTest::addColumn<QString>("host");  // host:port, or how the fake directory behaves
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QByteArray>("head");  // of every answer; PORT: the directory's port
        QTest::addColumn<QString>("report");
        const qint64 size = kHead.size() + readPage("name_with_blanks.html").size();
        const auto row = [](const char *tag, const char *host, qint64 maxBytes,
                            const QString &report, const QByteArray &head = kHead) {
            QTest::newRow(tag) << QString(host) << maxBytes << head << report;
        };
        row("never answers", "silent", kLimit, "The directory did not answer within 0.1 seconds.");
        row("answer one byte over the limit", "", size - 1,
            QString("The directory's answer is larger than %1 bytes.").arg(size - 1));
        row("connection refused", "refused", kLimit, "111");
        row("closed during the TLS handshake", "closing", kLimit, "104");
        row("half a page, then reset", "", kLimit, "104");
        row("whole page, then reset", "", kLimit, "104");
        row("half the announced length, then closed", "", kLimit, "104");
        row("half a page, then closed", "", kLimit, "104");
        row("port not a number", "http://127.0.0.1:http", kLimit, "");
        row("port out of range", "http://127.0.0.1:70000", kLimit, "");
        row("database closed", "closed database", kLimit,
            "Error in Split: The database is not open");
        row("a client saved the contact meanwhile", "", kLimit, "");
        row("404", "", kLimit, "The directory answered 404 Not Found.",
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        row("503, with a result page", "", kLimit,
            "The directory answered 503 Service Unavailable.",
            "HTTP/1.0 503 Service Unavailable\r\n\r\n");
        row("301 with no Location", "", kLimit, "The directory answered 301 Moved Permanently.",
            "HTTP/1.0 301 Moved Permanently\r\n\r\n");
        row("301 to another host", "", kLimit,
            "The directory answered 301 Moved Permanently and sent the lookup to another site: "
            "http://localhost:PORT/",
            "HTTP/1.0 301 Moved Permanently\r\nLocation: http://localhost:PORT/\r\n\r\n");
        row("302 to the same page, again and again", "", kLimit,
            "The directory answered 302 Found once more after 3 redirects.",
            "HTTP/1.0 302 Found\r\nLocation: /vbw\r\n\r\n");
        row("no status line", "", kLimit, "The directory's answer has no HTTP status line.", "");
        row("error_page.html, served with 200", "", kLimit,
            "The directory's answer is not a result page.");
    }
    void failedLookupChangesNothing() {
        QFETCH(QString, host);
        QFETCH(qint64, maxBytes);
        QFETCH(QByteArray, head);
        QFETCH(QString, report);
        Fixture f(host == "silent" ? 100 : 5000, maxBytes);
        const QByteArray port = QByteArray::number(f.server->serverPort());
        const QString behaviour = QTest::currentDataTag();
        f.answer = readPage(behaviour.startsWith("error_page") ? "error_page.html"
                                                               : "name_with_blanks.html");
        f.head = head.replace("PORT", port);
        report.replace("PORT", port);
        f.pieceSize = 50;
        f.silent = host == "silent";
        if (behaviour.startsWith("half"))
            f.sendOnly = f.answer.size() / 2;
        if (behaviour.contains("announced"))
            f.head = "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(f.answer.size()) +
                     "\r\n\r\n";
        f.reset = behaviour.endsWith("reset");
        QTcpServer closed;
        if (host == "refused" || host == "closing") {
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            f.host = (host == "refused" ? "http://" : "") +
                     QString("127.0.0.1:%1").arg(closed.serverPort());
            if (host == "refused")
                closed.close();
            connect(&closed, &QTcpServer::pendingConnectionAvailable, &closed,
                    [&closed] { closed.nextPendingConnection()->close(); });
        } else if (host.contains(':')) {
            f.host = host;
        }
        const CallFields call = f.unknownCall("12345678");
        f.lookup.StartLookup(call);
        if (behaviour.contains("saved"))
            f.db.exec("UPDATE tblContacts SET FullName = 'Karen Holm'");
        const QString before = test::dumpTable(f.db, "tblContacts");
        if (host == "closed database")
            f.db.close();

        QTRY_COMPARE(f.lookup.state(), State::Idle);
        QCOMPARE(f.reports,
                 report.isEmpty() ? QStringList() : QStringList{"RingwiseServer: " + report});
        QCOMPARE(f.lines, QStringList());
        QCOMPARE(f.record.value(CallField::Name), " ");
        if (!f.db.isOpen())
            f.db.open(f.env.filePath("lookup.db"), Database::OpenMode::MustExist);
        QCOMPARE(test::dumpTable(f.db, "tblContacts"), before);
        // Nothing is left running: the next call is looked up.
        f.host = f.directoryHost();
        f.lookup.StartLookup(call);
        QCOMPARE(f.lookup.state(), State::Connecting);
    }
};

QTEST_GUILESS_MAIN(DirectoryTest)
#include "directory_test.moc"
