#pragma once

#include "LookupTable/Transaction.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLayout;
class QMovie;
class QThread;

namespace Ui {
class dMenu;
}

// The service menu: a full-screen dialog with a title and a stack of pages.
// Pages of other subsystems are hosted one at a time on the empty page 9;
// each hosted page says it is done with its signal back(), which ends in
// closeMyWidget(). So far the menu holds the work, settings, system,
// diagnostics, brightness and measured-values pages; the rest of the stack
// keeps its page numbers empty.
//
// dMenu (GUI/dMenu.ui): the full-screen dialog, title nameSubMenu, a stack of
// thirty pages by their numbers (most still empty). Page 9 hosts one page of
// another subsystem at a time (hostWidget); its back() ends in closeMyWidget(),
// which returns by object name ("analizWidget", "CountersValueWidget" to page
// 1, "extDriveWidget" to page 3) and deletes the page with deleteLater (it may
// be inside its own back()). The USB entry is compiled in once
// GUI/ExtDriveWidget.h exists. Page 22 builds one diagnostMeasureForm per
// enabled channel, each list's mutex held while its rows are built (the row
// reads the list directly). The archive repair runs a cArchWorker in its own
// lowest-priority thread; its finished() reaches endFixArchive queued (the busy
// animation is a widget), and the thread and worker delete themselves. The
// question is opened with open(), not exec().
class dMenu : public QDialog
{
    Q_OBJECT

public:
    // Page numbers of the stack.
    enum Page {
        PageMain = 0,
        PageWork = 1,
        PageSettings = 2,
        PageSystem = 3,
        PageDiagnost = 8,
        PageHost = 9,
        PageLight = 20,
        PageMeasure = 22,
    };

    explicit dMenu(QWidget* parent = nullptr);
    ~dMenu() override;

    void selectPageMain();
    void selectPageWork();

    // Empties a layout; with deleteWidgets the widgets of its items go too.
    static void clearLayout(QLayout* layout, bool deleteWidgets);

    // What the operator sees: the title and the page shown, and the page now
    // hosted on page 9 (null when none).
    QString title() const;
    int currentPage() const;
    QWidget* hostedWidget() const;
    int brightness() const { return m_brightness; }
    bool isFixArchiveRunning() const;

public slots:
    // Takes down the page hosted on page 9 and returns to the page it came
    // from; does nothing while page 9 is not shown.
    void closeMyWidget();
    void endFixArchive();

signals:
    void saveButtonSignal();
    void signalToWorker(Transaction& t);

private slots:
    void on_bWork_clicked();
    void on_bBack_clicked();
    void on_bSettings_clicked();
    void on_bBackFromSettings_clicked();
    void on_bSystem_clicked();
    void on_bBackFromSystem_clicked();
    void on_bDiagnost_clicked();
    void on_bBackDiagnostika_clicked();
    void on_bSetLight_clicked();
    void on_bBackLight_clicked();

    void on_bAnaliz_clicked();
    void on_countersButton_clicked();
    void on_bExtMemory_clicked();
    void on_bMeasuredValue_clicked();
    void on_bBackMeasure_clicked();
    void on_bFixArchive_clicked();

    void on_bLock_clicked();
    void on_lightUp_clicked();
    void on_lightDown_clicked();

    void on_exitButton_clicked();

private:
    void showPage(int page, const QString& title);
    // Shows page 9 with the title and puts the page into its layout.
    void hostWidget(QWidget* page, const QString& title);
    void addWidgetMeasures();
    void startFixArchive();
    void setBrightnessShown(int value);
    void writeSystemOptions();
    void setBusy(bool busy);
    bool isStandardEdition() const;

    std::unique_ptr<Ui::dMenu> ui;
    QMovie* m_load = nullptr;
    int m_brightness = 80;
    QPointer<QThread> m_fixThread;
};
