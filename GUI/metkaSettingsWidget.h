#pragma once

#include "GUI/cSettingsPage.h"

#include <memory>

namespace Ui {
class metkaSettingsWidget;
}
class Metka;

// The menu page "ПОЛЕ №n": one of the four user fields of the operator
// markers (listUserField), its name, its type (none, text, list, number) and
// the type's parameter: a default text, a list of choices (at most 200
// characters in all), or a default whole number between a minimum and a
// maximum. Object name "metkaSettingsWidget"; the menu returns to its marker
// page.
//
// Applying (right 8): an empty name is refused first; then, when the type
// differs from the one the page opened with and the marker archive holds
// markers, the operator is asked, and Yes erases the archive (the old values
// no longer fit the field). The field is reset and takes the page's values,
// "./metkaoptions.txt" is written and its content sent as "MetkaSettings".
// The page stays open. It edits the field at the position it was opened for,
// whatever number a settings file gave that field.
class metkaSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    metkaSettingsWidget(QWidget* parent, int index);
    ~metkaSettingsWidget() override;

    // A field's reset values: type none, "НЕ НАСТРОЕНО", "НЕ УКАЗАНО", no
    // list, numbers 0; the number stays.
    static void setDefaultDataUserField(Metka* field);

    // True when the list entries and the parameter field add up to at most
    // 200 characters.
    bool calculationSizeList();

private slots:
    void on_bBackMetkaSettings_clicked();
    void on_bApplyMetkaSettings_clicked();
    void on_comboTypeUserField_currentIndexChanged(int index);
    void on_listWidgetParameterList_currentTextChanged(const QString& currentText);
    void on_bAddParameterList_clicked();
    void on_bChangeParameterList_clicked();
    void on_bDeleteParameterList_clicked();
    void on_bUpParameterList_clicked();
    void on_bDownParameterList_clicked();
    void on_defaultValueParameterValue_valueChanged(double value);

private:
    Metka* field() const;
    void listError(const QString& text);
    // The parameter field's text as a new entry at row, selected.
    void insertEntry(int row);
    void sendSettings();

    std::unique_ptr<Ui::metkaSettingsWidget> ui;
    int indexUserField = -1;
    int oldTypeUserField = 0;
};
