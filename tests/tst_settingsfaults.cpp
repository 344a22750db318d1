// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

// The window must open, show the stored theme and let the user toggle it for
// the whole run, whatever state the settings store is in. Each case runs the
// probe twice in its own configuration folder: once to open the window and
// click "Dark Mode" three times, once more to see what the next start reads.
#include "probesupport.h"
#include "startup.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>

namespace {

enum Fault {
    NoFault,            // the content alone is odd
    UnreadableFile,     // the settings file has no permissions at all
    ReadOnlyFile,       // the file may be read but not written
    ReadOnlyFolder,     // the organisation folder may be read but not written
    ReadOnlyConfigHome, // nothing exists yet and nothing may be created
    FileWhereFolderIs,
    FolderWhereFileIs,
    SymlinkLoop,        // unreadable for root too
};

// Every entry under home with its kind and content, to show that nothing
// was written, replaced or created.
QStringList snapshot(const QString &home)
{
    QStringList entries;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(home).relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            entries << name + QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entries << name + u'/';
        } else {
            QFile file(info.filePath());
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
            entries << name + u'=' + QString::fromLatin1(content.toHex());
        }
    }
    entries.sort();
    return entries;
}

// Runs the probe as an ordinary user would, with root's permission override
// dropped.
QStringList probe(const QString &home, const QStringList &commands)
{
    return runProbe(home, QStringList{QStringLiteral("unprivileged")} + commands);
}

// What the probe prints for the box and the theme on display.
QStringList shown(bool dark)
{
    return {dark ? QStringLiteral("checked") : QStringLiteral("unchecked"),
            dark ? QStringLiteral("dark") : QStringLiteral("light")};
}

constexpr QFile::Permissions readOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions writableFolder = readOnlyFolder | QFile::WriteOwner;
constexpr QFile::Permissions writableFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private slots:
    void windowAndToggles_data();
    void windowAndToggles();
};

void TestSettingsFaults::windowAndToggles_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("startsDark");
    QTest::addColumn<bool>("storeWritable");
    QTest::addColumn<QStringList>("keptKeys");

    const QByteArray darkWithZoom("[General]\ndarkMode=true\nzoom=3\n");
    const QStringList zoom{QStringLiteral("zoom=3")};

    // Odd content: the toolkit's reading decides the theme, and a toggle
    // rewrites the file without dropping what it could read.
    static const char garbage[] = "\xff\xfe[[[\n=\n\x00\x01";
    QTest::newRow("binary garbage") << int(NoFault) << QByteArray(garbage, sizeof garbage - 1) << false << true
                                    << QStringList();
    QTest::newRow("junk lines put the key in a broken section")
        << int(NoFault) << QByteArray("[General]\nzoom=3\n[[broken\n=novalue\ndarkMode=true\n[Window]\nlast=top\n")
        << false << true << QStringList{QStringLiteral("zoom=3"), QStringLiteral("Window/last=top")};
    QTest::newRow("empty file") << int(NoFault) << QByteArray("") << false << true << QStringList();
    QTest::newRow("no section header") << int(NoFault) << QByteArray("darkMode=true\nzoom=3\n") << true << true << zoom;
    QTest::newRow("spaces around the value") << int(NoFault) << QByteArray("[General]\ndarkMode = true \nzoom=3\n")
                                             << true << true << zoom;
    QTest::newRow("text no") << int(NoFault) << QByteArray("[General]\ndarkMode=no\nzoom=3\n") << true << true << zoom;
    QTest::newRow("text off") << int(NoFault) << QByteArray("[General]\ndarkMode=off\nzoom=3\n") << true << true << zoom;
    QTest::newRow("text 0.0") << int(NoFault) << QByteArray("[General]\ndarkMode=0.0\nzoom=3\n") << true << true << zoom;
    QTest::newRow("quoted false") << int(NoFault) << QByteArray("[General]\ndarkMode=\"false\"\nzoom=3\n") << false
                                  << true << zoom;
    QTest::newRow("false with a trailing comment")
        << int(NoFault) << QByteArray("[General]\ndarkMode=false ;set by hand\nzoom=3\n") << false << true << zoom;
    // A comma makes the value a list, which does not convert to true.
    QTest::newRow("comma-separated list") << int(NoFault) << QByteArray("[General]\ndarkMode=true, true\nzoom=3\n")
                                          << false << true << zoom;
    QTest::newRow("invalid variant") << int(NoFault) << QByteArray("[General]\ndarkMode=@Invalid()\nzoom=3\n") << false
                                     << true << zoom;
    QTest::newRow("key in another section")
        << int(NoFault) << QByteArray("[Window]\ndarkMode=true\n") << false << true
        << QStringList{QStringLiteral("Window/darkMode=true")};
    QTest::newRow("key in other letter case")
        << int(NoFault) << QByteArray("[General]\nDarkMode=true\nzoom=3\n") << false << true
        << QStringList{QStringLiteral("DarkMode=true"), QStringLiteral("zoom=3")};

    // Faults: the store cannot be read or written; the window still works
    // and the file is left exactly as it was.
    QTest::newRow("unreadable file") << int(UnreadableFile) << darkWithZoom << false << false << QStringList();
    QTest::newRow("read-only file") << int(ReadOnlyFile) << darkWithZoom << true << false << QStringList();
    QTest::newRow("read-only folder") << int(ReadOnlyFolder) << darkWithZoom << true << false << QStringList();
    QTest::newRow("read-only configuration folder, no file")
        << int(ReadOnlyConfigHome) << QByteArray() << false << false << QStringList();
    QTest::newRow("file where the folder should be")
        << int(FileWhereFolderIs) << QByteArray("darkMode=true\n") << false << false << QStringList();
    QTest::newRow("folder where the file should be")
        << int(FolderWhereFileIs) << QByteArray() << false << false << QStringList();
    // Unreadable but replaceable: the first toggle swaps the link for a file.
    QTest::newRow("symbolic link to itself") << int(SymlinkLoop) << QByteArray() << false << true << QStringList();
}

void TestSettingsFaults::windowAndToggles()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, content);
    QFETCH(bool, startsDark);
    QFETCH(bool, storeWritable);
    QFETCH(QStringList, keptKeys);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString file = settingsPath(home.path());
    const QString folder = QFileInfo(file).path();
    switch (Fault(fault)) {
    case FileWhereFolderIs:
        QVERIFY(writeFile(folder, content));
        break;
    case FolderWhereFileIs:
        QVERIFY(QDir().mkpath(file));
        break;
    case SymlinkLoop:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(QFileInfo(file).fileName(), file));
        break;
    case ReadOnlyConfigHome:
        break;
    default:
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(file, content));
    }
    const QStringList before = snapshot(home.path());

    // Permissions are put back however the case ends, so the folder can go.
    QString restorePath;
    QFile::Permissions restorePermissions;
    const auto restore = qScopeGuard([&] {
        if (!restorePath.isEmpty())
            QFile::setPermissions(restorePath, restorePermissions);
    });
    switch (Fault(fault)) {
    case UnreadableFile:
    case ReadOnlyFile:
        restorePath = file;
        restorePermissions = writableFile;
        QVERIFY(QFile::setPermissions(file, fault == UnreadableFile ? QFile::Permissions()
                                                                    : QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    case ReadOnlyFolder:
    case ReadOnlyConfigHome:
        restorePath = fault == ReadOnlyFolder ? folder : home.path();
        restorePermissions = writableFolder;
        QVERIFY(QFile::setPermissions(restorePath, readOnlyFolder));
        break;
    default:
        break;
    }

    // The window opens in the theme the store gives, and every click on the
    // box switches the whole application, whether or not the store takes it.
    const QStringList run = probe(home.path(), {QStringLiteral("window"), QStringLiteral("theme"),
                                                QStringLiteral("toggle"), QStringLiteral("theme"),
                                                QStringLiteral("toggle"), QStringLiteral("theme"),
                                                QStringLiteral("toggle"), QStringLiteral("theme")});
    QCOMPARE(run, QStringList{QStringLiteral("unprivileged")} + shown(startsDark) + shown(!startsDark)
                      + shown(startsDark) + shown(!startsDark));

    // The next start sees the last choice only where the store could take it.
    const bool nextDark = storeWritable ? !startsDark : startsDark;
    QCOMPARE(probe(home.path(), {QStringLiteral("window"), QStringLiteral("theme")}),
             QStringList{QStringLiteral("unprivileged")} + shown(nextDark));

    if (!restorePath.isEmpty())
        QVERIFY(QFile::setPermissions(restorePath, restorePermissions));
    if (!storeWritable) {
        QCOMPARE(snapshot(home.path()), before);
        return;
    }
    QVERIFY(QFileInfo(file).isFile());
    QVERIFY(!QFileInfo(file).isSymLink());
    QSettings stored(file, QSettings::IniFormat);
    QCOMPARE(stored.status(), QSettings::NoError);
    QCOMPARE(stored.value(QStringLiteral("darkMode")).toString(), nextDark ? u"true" : u"false");
    for (const QString &kept : keptKeys) {
        const QString key = kept.section(u'=', 0, 0);
        QCOMPARE(stored.value(key).toString(), kept.section(u'=', 1));
    }
}

VIRETA_GUI_TEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
