#pragma once

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class MnemoSchemWidget;
}
class BaseValueWidget;
class MetkaUst;
class Mnemoschema;

// One mnemonic diagram over the whole main area: its picture from
// "./mnemoDiagramm/", a value tile per element at its rectangle and a lamp per
// setpoint element; the arrows step through the diagrams, wrapping.
class MnemoSchemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MnemoSchemWidget(QWidget* parent = nullptr);
    ~MnemoSchemWidget() override;

    // Shows diagram d by the index rule (-2: the current one) and rebuilds.
    void reinit(int d);
    void reinitChanLabels();
    void reinitUstLabels();
    void updateLabels();

    int currentIndex() const { return m_currentIndex; }
    QString shownName() const;
    // The picture shown; empty when none is (no diagram, a missing file or
    // a name that leaves the pictures folder).
    QString picturePath() const { return m_picture; }
    const QList<BaseValueWidget*>& tiles() const { return m_tiles; }
    const QList<MetkaUst*>& lamps() const { return m_lamps; }

    // The picture of a diagram's file name: "./mnemoDiagramm/" + name +
    // ".jpg" when that names a file inside the folder; empty otherwise.
    static QString picturePathFor(const QString& fileName);

    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_prevButton_clicked();
    void on_nextButton_clicked();

private:
    void clearTiles();
    void clearLamps();

    std::unique_ptr<Ui::MnemoSchemWidget> ui;
    Mnemoschema* m_current = nullptr;
    int m_currentIndex = 0;
    QString m_picture;
    QList<BaseValueWidget*> m_tiles;
    QList<MetkaUst*> m_lamps;
};
