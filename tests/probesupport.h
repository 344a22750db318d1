// SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStringList>

// The theme preference is read once per process, so every stored value and
// every fault needs a process of its own: these run tests/themeprobe in a
// configuration folder of the test's choosing.

// The program's settings file under the configuration folder home: QSettings
// keeps an organisation's application store as ORGANISATION/APPLICATION.conf.
inline QString settingsPath(const QString &home)
{
    const std::unique_ptr<QSettings> store = Theme::openSettings();
    return home + u'/' + store->organizationName() + u'/' + store->applicationName() + QStringLiteral(".conf");
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs the probe with home as its configuration folder and returns its words.
inline QStringList runProbe(const QString &home, const QStringList &commands)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(THEMEPROBE), commands);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {QStringLiteral("probe failed: ") + QString::fromLocal8Bit(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
