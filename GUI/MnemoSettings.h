#pragma once

#include "Core/Mnemoschema.h"
#include "GUI/cSettingsPage.h"

#include <QList>

#include <functional>
#include <memory>

namespace Ui {
class MnemoSettings;
}
class QFrame;
class QRadioButton;
class cMnemoPictureCopy;
class cUsbFlash;

// The menu page "МНЕМОСХЕМА n": one diagram of listMnemoChemas edited in a
// working copy: its name, its picture's file name (copied from the USB stick
// when the device lacks it), the channel of each value element (an analog
// input with its counter on: value or counter) and the setpoint of each
// marker; the element editor lays the elements out on the picture. Apply
// (right 4) copies the working copy into the diagram, writes
// "./appoptions.txt" and closes; delete (right 4) removes the picture and the
// diagram. Nothing is sent to the PC. Object name "mnemoSettings".
//
// The picture's file name is one plain path component (cMnemoPictures); apply
// and the editor refuse any other with a box "Ошибка!", and delete removes no
// file for it. The copy from the stick runs on the thread pool
// (cMnemoPictureCopy); the page takes no touch meanwhile and goes on (editor,
// apply) when it is done. The diagram is kept by its serial: when it has been
// removed while the page is open, apply and delete give the box "Внимание!"
// and close without storing; a number with no diagram closes the page when it
// is shown.
class MnemoSettings : public cSettingsPage
{
    Q_OBJECT
public:
    // number: the 1-based diagram number.
    explicit MnemoSettings(int number, QWidget* parent = nullptr);
    ~MnemoSettings() override;

    const Mnemoschema& workingCopy() const { return m_work; }
    bool isCopying() const;
    void setVisible(bool visible) override;

    static QString goneText();
    static QString badNameText(const QString& name);

public slots:
    // Shows the page while its diagram is there, else emits back().
    void show();
    // Rebuilds the element and marker rows from the working copy.
    void reinitCombos();
    void updateDriversWidgets();
    void comboChannelIndexChanged(int index);
    void comboUstIndexChanged(int index);
    void radioClicked();

protected:
    // Runs the element editor modally on the diagram.
    virtual void runElementEditor(Mnemoschema* diagram);

private slots:
    void on_bBackMnemoSetting_clicked();
    void on_bApplyMnemoSetting_clicked();
    void on_bDelMnemo_clicked();
    void on_bElementSettings_clicked();
    void copyFinished(int result);

private:
    // The live diagram and its position now; null when it is gone.
    Mnemoschema* liveEntry(int* position = nullptr) const;
    // The picture copy from the stick, then next (at once without a drive).
    void imageCopy(const std::function<void()>& next);
    // The apply body without the right check; next runs after it.
    void save(const std::function<void()>& next);
    void store();
    void openEditor();
    bool acceptFileName();

    std::unique_ptr<Ui::MnemoSettings> ui;
    int m_position = -1;
    quint64 m_serial = 0; // 0: no diagram at the number
    bool m_goneShown = false;
    Mnemoschema m_work;
    cUsbFlash* m_flash = nullptr;
    cMnemoPictureCopy* m_copy = nullptr;
    std::function<void()> m_afterCopy;
    QString m_copyName;
    QString m_copyPath;
    QList<QFrame*> m_choiceFrames;
    QList<QRadioButton*> m_counterButtons;
};
