#pragma once
// A backup window on a settings file of its own, with helpers to put rows into its grid directly.
#include "backup/mendo_form.h"
#include "platform/dataset/client_dataset.h"
#include "platform/win/tests/scoped_env.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>

// A wait for what the window does that only catches a hang: a file dialog's model or a menu takes
// seconds on a busy machine.
inline constexpr int kHangMs = 5 * 60 * 1000;

class MendoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = temp.path();
        settings = dir + "/Mendo.ini";
    }
    void TearDown() override { form.reset(); }

    void WriteSettings(const std::string& content) { std::ofstream(settings) << content; }
    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TMendoForm& Form()
    {
        if (!form)
            form = std::make_unique<TMendoForm>(nullptr, settings);
        return *form;
    }

    // A grid row as a load makes it (size in units of 1000 bytes).
    void AddRow(int ceg, int tipus, int kod, int size, const std::string& path = "db/db")
    {
        TClientDataSet& ds = *Form().dbData;
        ds.Insert();
        ds.FieldByName("nev")->SetAsString("db" + std::to_string(kod));
        ds.FieldByName("path")->SetAsString(path);
        ds.FieldByName("tipus")->SetAsInteger(tipus);
        ds.FieldByName("kod")->SetAsInteger(kod);
        ds.FieldByName("ceg")->SetAsInteger(ceg);
        ds.FieldByName("id")->SetAsInteger(ceg * 1000 + tipus * 100 + kod);
        ds.FieldByName("size")->SetAsInteger(size);
        ds.Post();
        Form().totalRows = ds.RecordCount();
    }

    // The marks are computed when a row is fetched: after a test changed the sets by hand, the
    // current row is fetched anew as the window's own handlers do.
    void Refetch()
    {
        if (Form().dbData->RecordCount() > 0) {
            Form().dbData->Edit();
            Form().dbData->Post();
        }
    }

    std::vector<std::string> ReportLines()
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Form().lvJelentes->topLevelItemCount(); ++i)
            lines.push_back(Form().lvJelentes->topLevelItem(i)->text(0).toStdString());
        return lines;
    }
    void lvClear() { Form().lvJelentes->clear(); }

    std::string LastReport()
    {
        auto lines = ReportLines();
        return lines.empty() ? std::string() : lines.back();
    }

    const TempDir temp{"mendo"};
    std::string dir;
    std::string settings;
    std::unique_ptr<TMendoForm> form;
};
