// The updater window in Qt, a thin view over TUpdaterController; the
// desktop side of the offer (the modal window, the warning box, the opener);
// and the nudge that brings waiting main-thread calls into Qt's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "uAutoUpdate.h"
#include "uServices.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

class TfUpdater final : public QDialog, private IUpdaterView {
public:
    TfUpdater(TUpdaterSetup setup, QWidget* parent = nullptr);

    TUpdaterController& Controller() { return FController; }
    bool Remind() const { return FController.Remind(); }

    void btnNextClick();
    void btnCloseClick();

    // Every way of closing (the close box, Escape, the Close button) asks
    // the controller first.
    void reject() override;

private:
    QWidget* BuildStartPage();
    QWidget* BuildDownloadPage();

    // IUpdaterView
    void ShowDownloadPage() override;
    void SetCloseCaption(const std::string& caption) override;
    void SetStatus(const std::string& text) override;
    void SetProgress(int position) override;
    void SetProgressBusy() override;
    int ProgressMaximum() override;

    QStackedWidget* pgcPages = nullptr;
    QWidget* tsStart = nullptr;
    QWidget* tsDownload = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSubTitle = nullptr;
    QLabel* lblDownload = nullptr;
    QLabel* lblDownloadFile = nullptr;
    QProgressBar* pbDownload = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnClose = nullptr;
    QCheckBox* cbRemind = nullptr;
    // Last, so that the widgets it talks to outlive it.
    TUpdaterController FController;
};

// The offer's dialogs, so that tests can answer them without a user.
struct TUpdaterDialogs {
    std::function<void(QDialog* dialog)> ShowModal;
    std::function<void(QWidget* parent, const QString& text, const QString& caption)> ShowWarning;
    std::function<void(const std::string& path)> OpenFile;

    // exec, Qt's warning box and the desktop's opener.
    static TUpdaterDialogs Standard();
};

class TDesktopUpdaterShell final : public IUpdaterShell {
public:
    TDesktopUpdaterShell(QWidget* owner, TUpdaterDialogs dialogs = TUpdaterDialogs::Standard());

    bool ShowUpdater(const TUpdaterSetup& setup) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    void OpenInstaller(const std::string& path) override;

private:
    QWidget* FOwner;
    TUpdaterDialogs FDialogs;
};

// Main-thread calls served by the Qt event loop of the calling (main) thread.
std::shared_ptr<TMainThreadCalls> MakeQtMainThreadCalls();
