#pragma once
// The lookup window: a browser that opens the query page chosen from the number, fills the number
// into the page's form and submits it once.
#include "taxlookup/tax_number.h"

#include <QMainWindow>
#include <QStringList>

class QStatusBar;
class QWebEngineView;

// The browser's own pages (errors, form controls) and the pages asked for in Hungarian. Call before the
// first browser is made: the browser takes its language from the default locale when it starts.
void UseHungarianBrowser();

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line without the program name.
    TMainForm(const QStringList& arguments, QueryServers servers, QWidget* parent = nullptr);
    ~TMainForm() override;

    QStatusBar* StatusBar;
    QWebEngineView* WebBrowser;

    void WebBrowserDocumentComplete();
    void WebBrowserProgressChange(int progress, int progressMax);

    // Sets every element named fieldName in the shown document's forms to value and, when asked,
    // submits its form. Runs in the page, so it completes after the call returns.
    void FillFormField(const QString& fieldName, const QString& value, bool submit);

private:
    void FormCreate(const QStringList& arguments);

    QueryServers servers_;
    std::string FCountry;
    std::string FNumber;
    int FPageKind = 0;
    // Once one filling has submitted, no later document of this run is filled again.
    bool SubmittedFlag = false;
};
