/*
 * Builds a page with a single button at the bottom, whose click goes out as back().
 */
#include "GUI/cMenuPlaceholderPage.h"

#include "Grafika/wButtonStyled.h"

#include <QVBoxLayout>

cMenuPlaceholderPage::cMenuPlaceholderPage(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    // Named here because cMenuPages::create returns a placeholder without naming it.
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    // The stretch takes the spare height and so keeps the button at the bottom edge.
    layout->addStretch();
    auto* backButton = new wButtonStyled(this);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setText(QStringLiteral("НАЗАД"));
    backButton->setMinimumHeight(70);
    QFont font(QStringLiteral("Open Sans"));
    font.setPointSize(18);
    backButton->setFont(font);
    backButton->setColorText(QColor(255, 255, 255));
    backButton->setColorBg(QColor(43, 62, 76));
    layout->addWidget(backButton);
    connect(backButton, &QPushButton::clicked, this, &cMenuPlaceholderPage::back);
}
