#pragma once
// The fixture of Pelko's window tests: a temporary program folder, current folder and settings
// store, a started main window whose message boxes are collected, and a catcher for opened URLs.
#include "inieditor/cfg_ini_change.h"
#include "inieditor/message_box.h"
#include "platform/win/code_page.h"
#include "platform/win/registry.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

// Failures show texts, not bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class PelkoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.file("prog"));
        std::filesystem::create_directories(dir.file("cwd"));
        cwd_.emplace(dir.file("cwd"));
    }
    void TearDown() override
    {
        window.reset();
        pelko::SetMessageHook({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cwd_.reset();
    }

    // Creates and loads the main window as the program does at start.
    CfgIniChange& Start(const std::string& commandLine = "")
    {
        window = std::make_unique<CfgIniChange>(dir.file("prog"), dir.file("prog/Pelko.ini"), commandLine);
        pelko::SetMessageHook([this](const QString& text) { messages << text; });
        window->FormLoad();
        return *window;
    }

    static void Setting(const std::string& key, const std::string& value)
    {
        win::SaveSetting("Pelko", "Startup", key, value);
    }
    static std::string StoredSetting(const std::string& key)
    {
        return win::GetSetting("Pelko", "Startup", key, "<none>");
    }

    // A file in code page 1250, written from UTF-8 text.
    std::string WriteCp1250(const std::string& name, const std::string& utf8) const
    {
        return dir.write(name, win::Utf8ToCp1250(utf8));
    }

    // Chooses a list entry as the user does: opens the drop-down list, moves to the entry, Enter.
    static void Choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_F4);
        ASSERT_TRUE(combo->view()->isVisible());
        combo->view()->setCurrentIndex(combo->model()->index(index, combo->modelColumn()));
        QTest::keyClick(combo->view(), Qt::Key_Return);
        ASSERT_FALSE(combo->view()->isVisible());
    }

    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // Every file below the temporary folder with its bytes, to see that nothing changed.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file() && entry.path().string().find("/config/") == std::string::npos)
                files[entry.path().string()] = TempDir::read(entry.path().string());
        return files;
    }

    static void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempDir dir;
    const ScopedEnv config_{"XDG_CONFIG_HOME", dir.file("config")};
    std::unique_ptr<CfgIniChange> window;
    QStringList messages;

private:
    std::optional<ScopedCurrentPath> cwd_;
};
