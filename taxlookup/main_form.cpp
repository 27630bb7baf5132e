#include "taxlookup/main_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScreen>
#include <QStatusBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// Runs in the page: every element of every form whose name matches takes the value, and its form
// is submitted when asked. The arguments come in as one JSON array, so nothing from the command line
// ever becomes script text. The form's own submit method is taken from the prototype because a form
// field named "submit" hides it. Answers whether a form was submitted.
constexpr const char* kFillFormFieldScript = R"js(
(function (args) {
    var fieldName = args[0], value = args[1], submit = args[2];
    var submitted = false;
    try {
        var forms = document.forms;
        for (var i = 0; i < forms.length; i++) {
            var form = forms[i];
            for (var j = 0; j < form.elements.length; j++) {
                var element = form.elements[j];
                if (element.name === fieldName) {
                    element.value = value;
                    if (submit) {
                        submitted = true;
                        HTMLFormElement.prototype.submit.call(form);
                    }
                }
            }
        }
    } catch (e) {
        // A failing step ends the filling; what was done so far stands.
    }
    return submitted;
})
)js";

QString fillFormFieldCall(const QString& fieldName, const QString& value, bool submit)
{
    QJsonArray args{fieldName, value, submit};
    return QString::fromUtf8(kFillFormFieldScript) + QLatin1Char('(') +
           QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)) + QLatin1Char(')');
}

}  // namespace

void UseHungarianBrowser()
{
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    QWebEngineProfile::defaultProfile()->setHttpAcceptLanguage(QStringLiteral("hu-HU,hu"));
}

TMainForm::TMainForm(const QStringList& arguments, QueryServers servers, QWidget* parent)
    : QMainWindow(parent), servers_(std::move(servers))
{
    setWindowTitle(QStringLiteral("Adószám ellenorzés"));
    resize(895, 596);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    StatusBar = new QStatusBar(this);
    setStatusBar(StatusBar);
    WebBrowser = new QWebEngineView(this);
    setCentralWidget(WebBrowser);

    connect(WebBrowser, &QWebEngineView::loadFinished, this, [this] { WebBrowserDocumentComplete(); });
    connect(WebBrowser, &QWebEngineView::loadProgress, this,
            [this](int percent) { WebBrowserProgressChange(percent, 100); });

    FormCreate(arguments);
}

TMainForm::~TMainForm()
{
    // The page answers scripts still running with an empty result when it goes; let that happen
    // while this window is whole, since the answers reach into it.
    delete WebBrowser;
    WebBrowser = nullptr;
}

void TMainForm::FormCreate(const QStringList& arguments)
{
    SubmittedFlag = false;
    if (arguments.isEmpty())
        return;
    QueryChoice choice = ChooseQuery(arguments.first().toStdString());
    FCountry = choice.country;
    FNumber = choice.number;
    FPageKind = choice.pageKind;
    std::string address = QueryAddress(servers_, choice);
    if (address.empty()) {
        StatusBar->showMessage(QStringLiteral("A lekérdező szerver címe nincs beállítva."));
        return;
    }
    WebBrowser->setUrl(QUrl(QString::fromStdString(address)));
}

void TMainForm::WebBrowserDocumentComplete()
{
    WebBrowser->page()->runJavaScript(QStringLiteral("document.title"), QWebEngineScript::ApplicationWorld,
                                      [this](const QVariant& title) {
                                          if (title.isValid())
                                              StatusBar->showMessage(title.toString());
                                      });
    if (FCountry.empty()) {
        QString s = QString::fromStdString(DomesticValue(FNumber));
        FillFormField(QString::fromStdString(QueryFieldName(FPageKind)), s, !s.isEmpty());
    } else {
        QString country = QString::fromStdString(FCountry);
        QString number = QString::fromStdString(FNumber);
        FillFormField(QStringLiteral("ms"), country, false);
        FillFormField(QStringLiteral("iso"), country, false);
        FillFormField(QStringLiteral("vat"), number, !number.isEmpty());
    }
}

void TMainForm::FillFormField(const QString& fieldName, const QString& value, bool submit)
{
    if (SubmittedFlag)
        return;
    WebBrowser->page()->runJavaScript(fillFormFieldCall(fieldName, value, submit), QWebEngineScript::ApplicationWorld,
                                      [this](const QVariant& result) {
                                          if (result.toBool())
                                              SubmittedFlag = true;
                                      });
}

void TMainForm::WebBrowserProgressChange(int progress, int progressMax)
{
    StatusBar->showMessage(QString::fromStdString(ProgressText(progress, progressMax)));
}
