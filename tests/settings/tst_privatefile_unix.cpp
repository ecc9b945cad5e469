// The rules a folder that holds private files is checked by: the single-instance server's
// folder, the relaunch script's parent and its log's folder, and the settings and history
// folders each use a different set, and each set is one row here.

#include "settings/privatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Rules = PrivateFile::FolderRules;
using Access = PrivateFile::FolderRules::OthersAccess;
using State = PrivateFile::FolderState;

// Registering the enums lets QTest hold them in data columns and QFETCH them.
Q_DECLARE_METATYPE(PrivateFile::FolderRules::OthersAccess)
Q_DECLARE_METATYPE(PrivateFile::FolderState)

class PrivateFileTest : public QObject
{
    Q_OBJECT

private slots:
    void foldersAreJudgedByTheirRules_data();
    void foldersAreJudgedByTheirRules();
};

// Read together, the rows show Refuse treating any access by others as shared, RefuseWrite
// accepting read access but not group write, and TakeAway stripping others' access except from a
// sticky folder (01777), which stays shared and unchanged.
void PrivateFileTest::foldersAreJudgedByTheirRules_data()
{
    QTest::addColumn<QString>("found"); // what stands at the folder's name
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("throughLinks");
    QTest::addColumn<Access>("access");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("modeAfter"); // -1: not looked at

    // Without create, a missing folder is reported Missing and nothing is made.
    QTest::newRow("missing, not made")
            << u"nothing"_s << false << false << Access::Refuse << State::Missing << -1;
    // With create, a missing folder is made owner-only, 0700.
    QTest::newRow("missing, made private")
            << u"nothing"_s << true << false << Access::Refuse << State::Private << 0700;
    QTest::newRow("private") << u"0700"_s << false << false << Access::Refuse << State::Private
                             << 0700;
    QTest::newRow("readable by others, refused")
            << u"0755"_s << false << false << Access::Refuse << State::Shared << 0755;
    QTest::newRow("readable by others, allowed")
            << u"0755"_s << false << false << Access::RefuseWrite << State::Private << 0755;
    QTest::newRow("writable by the group")
            << u"0770"_s << false << false << Access::RefuseWrite << State::Shared << 0770;
    QTest::newRow("others' access taken away")
            << u"0755"_s << true << false << Access::TakeAway << State::Private << 0700;
    QTest::newRow("shared on purpose stays shared")
            << u"1777"_s << true << false << Access::TakeAway << State::Shared << 01777;
    // A folder owned by another user is reported as theirs, and TakeAway does not touch its 0755
    // mode.
    QTest::newRow("another user's") << u"other user's"_s << true << false << Access::TakeAway
                                    << State::OthersFolder << 0755;
    // A link is Missing unless links may be followed; only then does TakeAway act on what it leads
    // to.
    QTest::newRow("a link, not followed")
            << u"link"_s << true << false << Access::Refuse << State::Missing << -1;
    QTest::newRow("a link, followed")
            << u"link"_s << true << true << Access::TakeAway << State::Private << 0700;
    // A regular file at the folder's name is Missing, even with create on.
    QTest::newRow("a plain file") << u"file"_s << true << false << Access::Refuse << State::Missing
                                  << -1;
    // A named pipe is Missing even with create and following on; the call must return rather than
    // block on the pipe.
    QTest::newRow("a FIFO, not waited on")
            << u"fifo"_s << true << true << Access::TakeAway << State::Missing << -1;
}

void PrivateFileTest::foldersAreJudgedByTheirRules()
{
    QFETCH(QString, found);
    QFETCH(bool, create);
    QFETCH(bool, throughLinks);
    QFETCH(Access, access);
    QFETCH(State, state);
    QFETCH(int, modeAfter);

    // Each row builds its scene in a fresh temporary root, so rows cannot disturb one another.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"folder"_s);
    const QByteArray native = QFile::encodeName(folder);
    const QString target = root.filePath(u"elsewhere"_s);
    bool octal = false;
    // Base 8 succeeds only for names made of octal digits, so words like nothing or link set octal
    // to false, and 1777 parses to 01777 with the sticky bit.
    const int mode = found.toInt(&octal, 8);
    if (octal || found == u"other user's"_s) {
        QVERIFY(QDir().mkdir(folder));
        // chmod after mkdir, so the umask does not decide the starting mode; the other user's
        // folder starts at 0755.
        QCOMPARE(::chmod(native.constData(), octal ? mode : 0755), 0);
    }
    if (found == u"other user's"_s) {
        // Handing a folder to another uid needs root; without it the row is skipped instead of
        // testing a folder that still belongs to the caller.
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    } else if (found == u"link"_s) {
        QVERIFY(QDir().mkdir(target));
        // The link's target starts at 0755 so the check below can see whether following the link
        // tightened it.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        QVERIFY(QFile::link(target, folder));
    } else if (found == u"file"_s) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (found == u"fifo"_s) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    }

    QCOMPARE(PrivateFile::privateFolder(folder, Rules { create, throughLinks, access }), state);

    struct stat info = {};
    // -1 means nothing stands at the path to look at; stat follows links, so for a followed link
    // it is the target's mode that is compared.
    if (modeAfter >= 0) {
        QCOMPARE(::stat(native.constData(), &info), 0);
        // Masking 07777 keeps the setuid, setgid and sticky bits, so 01777 must survive whole.
        QCOMPARE(int(info.st_mode & 07777), modeAfter);
    }
    // A link is left as it is, and so is what it leads to unless it may be followed.
    if (found == u"link"_s) {
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QVERIFY(S_ISLNK(info.st_mode));
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The target turns 0700 only when links may be followed; otherwise it keeps its 0755.
        QCOMPARE(int(info.st_mode & 0777), throughLinks ? 0700 : 0755);
    }
}

QTEST_GUILESS_MAIN(PrivateFileTest)
#include "tst_privatefile_unix.moc"
