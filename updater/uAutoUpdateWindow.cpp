/*
 * Builds the updater dialog with a start page and a download page, and leaves every decision to
 * FController, which drives the dialog back through the view methods to switch pages, change the
 * close caption, and set status and progress. Every way of closing ends in reject, which lets the
 * controller refuse and passes it the remind checkbox. TDesktopUpdaterShell shows the dialog
 * modally through replaceable TUpdaterDialogs functions and reads Remind once it has ended.
 * MakeQtMainThreadCalls gives TMainThreadCalls a wake-up that posts RunPending to the application
 * object.
 */
#include "uAutoUpdateWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "uMainThreadCalls.h"

namespace {

constexpr int PageWidth = 440;

QString Text(const char* text)
{
    // The caption constants are UTF-8 byte strings; this turns each into a QString.
    return QString::fromUtf8(text);
}

} // namespace

TfUpdater::TfUpdater(TUpdaterSetup setup, QWidget* parent)
    : QDialog(parent)
    , FController(*this, std::move(setup))
{
    setObjectName("fUpdater");
    setWindowTitle(Text(UpdaterCaption));

    // The start page is added first and made current, and btnNextClick compares against the
    // tsStart pointer to know which page shows.
    pgcPages = new QStackedWidget;
    pgcPages->setObjectName("pgcPages");
    tsStart = BuildStartPage();
    tsDownload = BuildDownloadPage();
    pgcPages->addWidget(tsStart);
    pgcPages->addWidget(tsDownload);
    pgcPages->setCurrentWidget(tsStart);

    cbRemind = new QCheckBox(Text(UpdaterRemindText));
    cbRemind->setObjectName("cbRemind");
    btnNext = new QPushButton(Text(UpdaterNextCaption));
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    connect(btnNext, &QPushButton::clicked, this, &TfUpdater::btnNextClick);
    btnClose = new QPushButton(Text(UpdaterCloseCaption));
    btnClose->setObjectName("btnClose");
    // Not a default button: a stray Enter must not cancel a download.
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &TfUpdater::btnCloseClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbRemind);
    buttons->addStretch(1);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcPages, 1);
    layout->addLayout(buttons);

    // A fixed frame that follows its contents, as small dialogs of this kind
    // have; Qt centres a dialog on its parent window when it is shown.
    pgcPages->setMinimumWidth(PageWidth);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TfUpdater::BuildStartPage()
{
    auto* page = new QWidget;
    page->setObjectName("tsStart");
    lblTitle = new QLabel(Text(UpdaterTitle));
    lblTitle->setObjectName("lblTitle");
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    // The title is 1.2 times the label's own size, so a 10-point default becomes 12 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    lblTitle->setFont(titleFont);
    lblSubTitle = new QLabel(Text(UpdaterSubTitle));
    lblSubTitle->setObjectName("lblSubTitle");
    lblSubTitle->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lblTitle);
    layout->addWidget(lblSubTitle);
    layout->addStretch(1);
    return page;
}

QWidget* TfUpdater::BuildDownloadPage()
{
    auto* page = new QWidget;
    page->setObjectName("tsDownload");
    lblDownload = new QLabel(Text(UpdaterDownloadLabel));
    lblDownload->setObjectName("lblDownload");
    QFont bold = lblDownload->font();
    bold.setBold(true);
    lblDownload->setFont(bold);
    lblDownloadFile = new QLabel(Text(UpdaterFirstStatus));
    lblDownloadFile->setObjectName("lblDownloadFile");
    // Failure reasons can be long; they wrap instead of widening the frame.
    lblDownloadFile->setWordWrap(true);
    pbDownload = new QProgressBar;
    pbDownload->setObjectName("pbDownload");
    pbDownload->setRange(0, UpdaterProgressMaximum);
    pbDownload->setValue(0);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lblDownload);
    layout->addWidget(lblDownloadFile);
    layout->addWidget(pbDownload);
    layout->addStretch(1);
    return page;
}

void TfUpdater::btnNextClick()
{
    // ShowDownloadPage hides the button, but this guard still keeps NextClick to the start page,
    // so the controller cannot be asked twice to begin.
    if (pgcPages->currentWidget() != tsStart)
        return;
    FController.NextClick();
}

void TfUpdater::btnCloseClick()
{
    close();
}

void TfUpdater::reject()
{
    // The dialog stays open whenever CloseQuery answers false; the checkbox is read here because
    // it is hidden once the download page shows.
    if (FController.CloseQuery(cbRemind->isChecked()))
        QDialog::reject();
}

void TfUpdater::ShowDownloadPage()
{
    pgcPages->setCurrentWidget(tsDownload);
    btnNext->hide();
    cbRemind->hide();
}

void TfUpdater::SetCloseCaption(const std::string& caption)
{
    btnClose->setText(QString::fromStdString(caption));
}

void TfUpdater::SetStatus(const std::string& text)
{
    lblDownloadFile->setText(QString::fromStdString(text));
}

void TfUpdater::SetProgress(int position)
{
    // After SetProgressBusy the range is 0..0, which would keep any position out of range; the
    // first real position restores the normal range so the bar shows it.
    if (pbDownload->maximum() == 0)
        pbDownload->setRange(0, UpdaterProgressMaximum);
    pbDownload->setValue(position);
}

void TfUpdater::SetProgressBusy()
{
    // A range of 0..0 is Qt's moving bar without a position.
    pbDownload->setRange(0, 0);
}

int TfUpdater::ProgressMaximum()
{
    // While the bar is busy its maximum is 0, so this answers UpdaterProgressMaximum and the
    // controller gets the same scale before and after a busy phase.
    return pbDownload->maximum() == 0 ? UpdaterProgressMaximum : pbDownload->maximum();
}

// ---- The offer's desktop side ----

TUpdaterDialogs TUpdaterDialogs::Standard()
{
    TUpdaterDialogs dialogs;
    // exec blocks in a nested event loop, where the posted RunPending calls from worker threads
    // still run.
    dialogs.ShowModal = [](QDialog* dialog) { dialog->exec(); };
    dialogs.ShowWarning = [](QWidget* parent, const QString& text, const QString& caption) {
        QMessageBox::warning(parent, caption, text);
    };
    dialogs.OpenFile = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    return dialogs;
}

TDesktopUpdaterShell::TDesktopUpdaterShell(QWidget* owner, TUpdaterDialogs dialogs)
    : FOwner(owner)
    , FDialogs(std::move(dialogs))
{
}

bool TDesktopUpdaterShell::ShowUpdater(const TUpdaterSetup& setup)
{
    // The window lives on this stack frame, so ShowModal has to return only once the dialog has
    // finished; Remind is read after that and before the window is destroyed.
    TfUpdater window(setup, FOwner);
    FDialogs.ShowModal(&window);
    return window.Remind();
}

void TDesktopUpdaterShell::ShowWarning(const std::string& text, const std::string& caption)
{
    FDialogs.ShowWarning(FOwner, QString::fromStdString(text), QString::fromStdString(caption));
}

void TDesktopUpdaterShell::OpenInstaller(const std::string& path)
{
    FDialogs.OpenFile(path);
}

std::shared_ptr<TMainThreadCalls> MakeQtMainThreadCalls()
{
    auto calls = std::make_shared<TMainThreadCalls>();
    // The wake-up keeps only a weak pointer, so a posted event does not keep the calls alive; if
    // they are gone by the time it runs, the lock fails and nothing runs.
    std::weak_ptr<TMainThreadCalls> weak = calls;
    calls->SetWakeUp([weak] {
        // Posted, never waited for; the application object receives it on
        // the main thread, in whichever event loop runs there, a modal
        // window's included.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const std::shared_ptr<TMainThreadCalls> target = weak.lock())
                    target->RunPending();
            },
            Qt::QueuedConnection);
    });
    return calls;
}
