#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "uAbout.h"
#include "uAutoUpdateWindow.h"
#include "uGlobals.h"

namespace {

constexpr char WindowCaption[] = "Tervalo 0.04";
constexpr char AppTitle[] = "Tervalo";
constexpr int MinWidth = 650;
constexpr int MinHeight = 350;
// The port the field shows until OptionsToFields puts the saved one in.
constexpr int DesignPort = 8080;
// Twelve nines, far beyond what an int can hold, which is why the timeout field is a double spin
// box.
constexpr double MaxTimeout = 999999999999.0;
constexpr double TimeoutStep = 1000.0;
// The value the timeout field is given when it is built.
constexpr double StartTimeout = 10000.0;

constexpr char InactiveText[] = "Inactive";
constexpr char ActiveText[] = "Active";
constexpr char StartCaption[] = "&Start Server";
constexpr char StopCaption[] = "&Stop Server";

// The status and menu pictures, by their place in the window's image list.
enum TImageIndex { imgInactive = 0, imgActive = 1, imgStart = 2, imgStop = 3 };

// Drawn rather than loaded: four plain shapes need no files.
QPixmap StateImage(int index)
{
    // Every state picture is 16 by 16 pixels on a transparent background.
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Any index other than the first three draws the red stop square, imgStop included.
    switch (index) {
    case imgInactive:
        painter.setPen(QPen(QColor(110, 110, 110), 1));
        painter.setBrush(QColor(190, 190, 190));
        // The half-pixel offset puts the 1-pixel outline on pixel centres, so with antialiasing it
        // stays sharp instead of smearing over two pixels.
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case imgActive:
        painter.setPen(QPen(QColor(20, 110, 40), 1));
        painter.setBrush(QColor(60, 200, 90));
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case imgStart: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 160, 70));
        const QPointF triangle[] = {{4, 2}, {14, 8}, {4, 14}};
        painter.drawPolygon(triangle, 3);
        break;
    }
    default:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 50, 50));
        painter.drawRect(QRectF(3, 3, 10, 10));
        break;
    }
    return pixmap;
}

// A line edit with its folder button beside it.
QWidget* FolderField(QLineEdit* edit, QToolButton* button)
{
    // The row is made without a parent; it gets one when the form layout adds it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

QIcon TervaloIcon()
{
    // The SVG is drawn once at each listed size, so the icon holds a ready pixmap for every size a
    // panel or window may ask for.
    QSvgRenderer renderer(QStringLiteral(":/tervalo/tervalo.svg"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting must be finished before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TMainDialogs TMainDialogs::Standard()
{
    TMainDialogs dialogs;
    dialogs.ShowError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QString::fromLatin1(AppTitle), message);
    };
    dialogs.ChooseFolder = [](QWidget* parent, const QString& title,
                              const QString& start) -> std::optional<QString> {
        // Qt's own dialog has the edit box and checks that the folder exists.
        const QString folder = QFileDialog::getExistingDirectory(
            parent, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // An empty result means the user cancelled the dialog.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    dialogs.ShowModal = [](QDialog* dialog) { dialog->exec(); };
    dialogs.OpenLink = [](const std::string& url) { ShellOpen(url); };
    return dialogs;
}

// Controls and menus are built before the controller exists, because the controller is handed this
// window as its view and the calls below need both.
TfMain::TfMain(TThreadSettMngr& settings, TMainDialogs dialogs) : FDialogs(std::move(dialogs))
{
    setWindowTitle(QString::fromLatin1(WindowCaption));
    setWindowIcon(TervaloIcon());
    setMinimumSize(MinWidth, MinHeight);
    BuildControls();
    BuildMenus();

    // The updater's window is modal like the about box, so it goes through
    // the same hook.
    TUpdaterDialogs updaterDialogs = TUpdaterDialogs::Standard();
    // The updater gets this window's ShowModal hook, so a replaced hook covers the updater's
    // window as well as the about box.
    updaterDialogs.ShowModal = FDialogs.ShowModal;
    FUpdaterShell = std::make_unique<TDesktopUpdaterShell>(this, std::move(updaterDialogs));
    // FUpdates must exist before FController, which is given a pointer to it.
    FUpdates = std::make_unique<TUpdateChecker>(settings, *FUpdaterShell, MakeQtMainThreadCalls());

    IMainView& view = *this;
    FController = std::make_unique<TMainController>(settings, view, FUpdates.get());
    // Lines logged while the controller was being built found no controller
    // to take them from.
    AppendLogLines();
    OptionsToFields();
    // The window starts out showing the stopped state until the controller reports otherwise.
    ShowServerState(false, 0);
    // TrayIcon is created in BuildMenus but shown only where a system tray exists; closeEvent
    // relies on its visibility.
    if (TrayIcon && QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();

    resize(MinWidth + 100, MinHeight + 150);
    // The window is resized first, so rect() is its final size when it is centred on the primary
    // screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfMain::~TfMain()
{
    // The server goes first: its workers may still hand over log lines, and
    // they must find the window whole. Then update checks lose their way to
    // the window and the settings.
    FController.reset();
    FUpdates.reset();
}

void TfMain::BuildControls()
{
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");

    txtEventLog = new QPlainTextEdit;
    txtEventLog->setObjectName("txtEventLog");
    txtEventLog->setReadOnly(true);
    // Fixed-width so the timestamps line up; asked for by kind, since no
    // particular font can be counted on.
    txtEventLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* tabEventLog = new QWidget;
    tabEventLog->setObjectName("tabEventLog");
    auto* logLayout = new QVBoxLayout(tabEventLog);
    logLayout->addWidget(txtEventLog);
    pgcMain->addTab(tabEventLog, "Event Log");

    auto* pgcOptions = new QTabWidget;
    pgcOptions->setObjectName("pgcOptions");
    pgcOptions->addTab(BuildGeneralTab(), "General");
    pgcOptions->addTab(BuildDSPTab(), "DSP");
    auto* tabOptions = new QWidget;
    tabOptions->setObjectName("tabOptions");
    auto* optionsLayout = new QVBoxLayout(tabOptions);
    optionsLayout->addWidget(pgcOptions);
    pgcMain->addTab(tabOptions, "Options");

    setCentralWidget(pgcMain);

    barStatusImage = new QLabel;
    barStatusImage->setObjectName("barStatusImage");
    barStatusText = new QLabel;
    barStatusText->setObjectName("barStatusText");
    statusBar()->setObjectName("barStatus");
    statusBar()->addWidget(barStatusImage);
    statusBar()->addWidget(barStatusText, 1);
}

QWidget* TfMain::BuildGeneralTab()
{
    auto* tab = new QWidget;
    tab->setObjectName("tabOptGeneral");
    auto* form = new QFormLayout(tab);

    txtPort = new QSpinBox;
    txtPort->setObjectName("txtPort");
    // The full range of a TCP port; 0 is accepted too.
    txtPort->setRange(0, 65535);
    txtPort->setValue(DesignPort);
    txtPort->setMaximumWidth(120);
    form->addRow("Port", txtPort);

    txtDocRoot = new QLineEdit;
    txtDocRoot->setObjectName("txtDocRoot");
    auto* docRootButton = new QToolButton;
    docRootButton->setObjectName("txtDocRootButton");
    docRootButton->setText("...");
    connect(docRootButton, &QToolButton::clicked, this, &TfMain::txtDocRootPropertiesButtonClick);
    form->addRow("Public root folder", FolderField(txtDocRoot, docRootButton));

    txtLogsPath = new QLineEdit;
    txtLogsPath->setObjectName("txtLogsPath");
    auto* logsButton = new QToolButton;
    logsButton->setObjectName("txtLogsPathButton");
    logsButton->setText("...");
    connect(logsButton, &QToolButton::clicked, this, &TfMain::txtLogsPathPropertiesButtonClick);
    form->addRow("Logs folder", FolderField(txtLogsPath, logsButton));
    return tab;
}

QWidget* TfMain::BuildDSPTab()
{
    auto* tab = new QWidget;
    tab->setObjectName("tabOptDSP");
    auto* form = new QFormLayout(tab);
    // A double spin box because the field goes beyond what QSpinBox can hold.
    txtTimeout = new QDoubleSpinBox;
    txtTimeout->setObjectName("txtTimeout");
    // No decimals: the timeout is a whole number of milliseconds.
    txtTimeout->setDecimals(0);
    txtTimeout->setRange(0, MaxTimeout);
    txtTimeout->setSingleStep(TimeoutStep);
    txtTimeout->setValue(StartTimeout);
    txtTimeout->setMaximumWidth(200);
    form->addRow("Timeout (ms)", txtTimeout);
    chkShowErrors = new QCheckBox("Show errors in the browser");
    chkShowErrors->setObjectName("chkShowErrors");
    chkShowErrors->setToolTip("A page that fails shows its messages and source lines, "
                              "only to browsers on this computer");
    form->addRow(chkShowErrors);
    chkPageCache = new QCheckBox("Keep compiled pages");
    chkPageCache->setObjectName("chkPageCache");
    chkPageCache->setToolTip("A page is compiled once and run again by later requests, "
                             "until the page or a file it includes is saved again");
    // Checked until OptionsToFields loads the saved choice.
    chkPageCache->setChecked(true);
    form->addRow(chkPageCache);
    txtMemoryLimit = new QSpinBox;
    txtMemoryLimit->setObjectName("txtMemoryLimit");
    txtMemoryLimit->setRange(0, MaxMemoryLimitMB);
    txtMemoryLimit->setValue(DefaultPageMemoryLimitMB);
    // At 0, the minimum, the box shows "No limit" instead of the number.
    txtMemoryLimit->setSpecialValueText("No limit");
    txtMemoryLimit->setToolTip("What one page may use while it compiles and while it runs; "
                               "a page that needs more stops with \"Out of memory\"");
    txtMemoryLimit->setMaximumWidth(200);
    form->addRow("Memory limit (MiB)", txtMemoryLimit);
    return tab;
}

void TfMain::BuildMenus()
{
    biStart = new QAction(StartCaption, this);
    biStart->setObjectName("biStart");
    connect(biStart, &QAction::triggered, this, &TfMain::biStartClick);
    biExit = new QAction("&Exit", this);
    biExit->setObjectName("biExit");
    connect(biExit, &QAction::triggered, this, &TfMain::biExitClick);

    // A bar of buttons rather than a menu bar: a menu bar shows only the
    // picture of an item that has one, and Start needs its caption too.
    auto* bar = new QToolBar(this);
    bar->setObjectName("barMain");
    bar->setMovable(false);
    bar->setFloatable(false);
    // Hiding the toggle action keeps the toolbar from being switched off through its context menu.
    bar->toggleViewAction()->setVisible(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->addAction(biStart);
    bar->addAction(biExit);
    auto* biHelp = new QMenu("&Help", this);
    biHelp->setObjectName("biHelp");
    auto* helpButton = new QToolButton;
    helpButton->setObjectName("biHelpButton");
    helpButton->setText(biHelp->title());
    helpButton->setMenu(biHelp);
    // A click opens the menu at once, with no separate arrow to press.
    helpButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(helpButton);
    biHelp->addAction("Tervalo &Help");
    QAction* biCheckUpdate = biHelp->addAction("&Check For Updates");
    biCheckUpdate->setObjectName("biCheckUpdate");
    connect(biCheckUpdate, &QAction::triggered, this, &TfMain::biCheckUpdateClick);
    QAction* biSupport = biHelp->addAction("&Support");
    biSupport->setObjectName("biSupport");
    connect(biSupport, &QAction::triggered, this, &TfMain::biSupportClick);
    QAction* biReportBug = biHelp->addAction("Report &Bug");
    biReportBug->setObjectName("biReportBug");
    connect(biReportBug, &QAction::triggered, this, &TfMain::biReportBugClick);
    QAction* biAbout = biHelp->addAction("&About");
    biAbout->setObjectName("biAbout");
    connect(biAbout, &QAction::triggered, this, &TfMain::biAboutClick);

    mnuTray = new QMenu(this);
    mnuTray->setObjectName("mnuTray");
    // The tray menu holds the same QAction objects as the toolbar, so ShowServerState's new
    // caption and picture appear in both places.
    mnuTray->addAction(biStart);
    mnuTray->addAction(biExit);
    TrayIcon = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setToolTip(AppTitle);
    TrayIcon->setContextMenu(mnuTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trays that speak the StatusNotifierItem protocol report
                // only single clicks, so those show the window too.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    TrayIconDblClick();
            });
}

void TfMain::FieldsToOptions()
{
    // Writes straight into the controller's own options; Timeout receives the double from the spin
    // box.
    TMainOptions& options = FController->Options();
    options.Port = txtPort->value();
    options.DocRoot = txtDocRoot->text().toStdString();
    options.LogsPath = txtLogsPath->text().toStdString();
    options.Timeout = txtTimeout->value();
    options.ShowErrors = chkShowErrors->isChecked();
    options.PageCache = chkPageCache->isChecked();
    options.MemoryLimit = txtMemoryLimit->value();
}

void TfMain::OptionsToFields()
{
    const TMainOptions& options = FController->Options();
    txtPort->setValue(options.Port);
    txtDocRoot->setText(QString::fromStdString(options.DocRoot));
    txtLogsPath->setText(QString::fromStdString(options.LogsPath));
    chkShowErrors->setChecked(options.ShowErrors);
    chkPageCache->setChecked(options.PageCache);
    txtMemoryLimit->setValue(options.MemoryLimit);
}

// Without interpretText, a number still being typed in a spin box would be ignored and its old
// value used.
void TfMain::biStartClick()
{
    // Texts typed but not yet committed by the spin boxes count too.
    txtPort->interpretText();
    txtTimeout->interpretText();
    txtMemoryLimit->interpretText();
    FieldsToOptions();
    FController->StartClick();
}

void TfMain::biExitClick()
{
    // closeEvent reads this flag, so this one close is accepted instead of hiding the window.
    FExiting = true;
    close();
    // Closing alone would not end the program while the tray icon or another
    // window keeps it alive.
    QCoreApplication::quit();
}

void TfMain::closeEvent(QCloseEvent* event)
{
    if (FExiting) {
        event->accept();
        return;
    }
    // Closing hides the window; the server keeps running and the tray icon
    // brings the window back. A desktop without a tray would leave no way
    // back to a hidden window, so there it is minimised instead.
    event->ignore();
    // A visible tray icon can bring a hidden window back; without one, the window is minimised so
    // it can still be reached from the task bar.
    if (TrayIcon && TrayIcon->isVisible())
        hide();
    else
        showMinimized();
}

void TfMain::TrayIconDblClick()
{
    // showNormal restores a window that is hidden or minimised; raise and activateWindow then
    // bring it to the front with focus.
    showNormal();
    raise();
    activateWindow();
}

void TfMain::biCheckUpdateClick()
{
    FController->CheckUpdateClick();
}

void TfMain::biSupportClick()
{
    FController->SupportClick();
}

void TfMain::biReportBugClick()
{
    FController->ReportBugClick();
}

void TfMain::biAboutClick()
{
    // Built on first use as a child of the window and reused by every later click.
    if (!FAbout)
        FAbout = new TfAbout(FDialogs.OpenLink, this);
    FDialogs.ShowModal(FAbout);
}

void TfMain::txtDocRootPropertiesButtonClick()
{
    // The controller sees the fields as they are now, and a folder it sets comes back into the
    // fields afterwards.
    FieldsToOptions();
    FController->DocRootButtonClick();
    OptionsToFields();
}

void TfMain::txtLogsPathPropertiesButtonClick()
{
    FieldsToOptions();
    FController->LogsPathButtonClick();
    OptionsToFields();
}

void TfMain::ShowServerState(bool active, uint16_t port)
{
    // Storing the index as a property lets the shown picture be read back without comparing
    // pixmaps.
    const int statusImage = active ? imgActive : imgInactive;
    barStatusImage->setPixmap(StateImage(statusImage));
    barStatusImage->setProperty("imageIndex", statusImage);
    barStatusText->setText(active ? ActiveText : InactiveText);
    const int startImage = active ? imgStop : imgStart;
    biStart->setIcon(QIcon(StateImage(startImage)));
    biStart->setProperty("imageIndex", startImage);
    biStart->setText(active ? StopCaption : StartCaption);
    // The balloon is shown only when the tray icon is visible, since it appears beside that icon.
    if (TrayIcon && TrayIcon->isVisible())
        TrayIcon->showMessage(
            AppTitle, QString::fromStdString(TMainController::StateBalloonText(active, port)),
            QSystemTrayIcon::Information);
}

void TfMain::LogLinesPending()
{
    // On the window's own thread the lines can be appended right away.
    if (QThread::currentThread() == thread()) {
        AppendLogLines();
        return;
    }
    // Queued, never blocking: the worker returns at once, and the call is
    // dropped if the window is gone by the time the event loop gets to it.
    QMetaObject::invokeMethod(
        this, [this] { AppendLogLines(); }, Qt::QueuedConnection);
}

void TfMain::AppendLogLines()
{
    // FController is null while the constructor is still building it, and again once the
    // destructor has reset it, so calls queued late find nothing to read.
    if (!FController)
        return;
    for (const std::string& line : FController->TakeLogLines())
        txtEventLog->appendPlainText(QString::fromStdString(line));
}

void TfMain::ShowError(const std::string& message)
{
    FDialogs.ShowError(this, QString::fromStdString(message));
}

std::optional<std::string> TfMain::ChooseFolder(const std::string& title, const std::string& start)
{
    // Qt strings are converted to and from std::string at this boundary, so the controller deals
    // only in std::string.
    const std::optional<QString> folder =
        FDialogs.ChooseFolder(this, QString::fromStdString(title), QString::fromStdString(start));
    if (!folder)
        return std::nullopt;
    // An empty optional means no folder was chosen.
    return folder->toStdString();
}

void TfMain::OpenLink(const std::string& url)
{
    FDialogs.OpenLink(url);
}
