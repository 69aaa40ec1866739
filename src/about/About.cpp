/*
 * Builds the About dialog and finds the user guide it links to. UserGuideUrlFor prefers a guide
 * found relative to the program's directory and otherwise falls back to the path in the source
 * tree. UserGuideUrl applies that choice to the running program. The constructor creates the
 * labels and the OK button and stacks them under the picture in a fixed-size layout. It routes the
 * link's activation to UserGuideLabelClick, which checks that the guide exists before asking the
 * desktop to open it. showEvent redraws the picture for the screen the box is shown on.
 */
#include "about/About.h"

#include "Version.h"
#include "about/AboutPicture.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

QUrl UserGuideUrlFor(const QString& programDirectory)
{
    // cleanPath folds any "." and ".." segments from the relative guide path into the joined path
    // before the file test.
    const QFileInfo installed(
        QDir::cleanPath(QDir(programDirectory).filePath(QStringLiteral(ROTOBENCH_GUIDE_FROM_PROGRAM))));
    if (installed.isFile())
        return QUrl::fromLocalFile(installed.absoluteFilePath());
    // The fallback is returned without checking that it exists; UserGuideLabelClick makes that
    // check and reports a missing guide.
    return QUrl::fromLocalFile(QStringLiteral(ROTOBENCH_GUIDE_IN_SOURCES));
}

QUrl UserGuideUrl() { return UserGuideUrlFor(QCoreApplication::applicationDirPath()); }

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Rotobench"));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // Drawn here at the ratio the dialog has before it is shown; showEvent draws it again once the
    // screen is known.
    ProgramIcon->setPixmap(AboutPicture(devicePixelRatioF()));

    ProductName = new QLabel(QStringLiteral("Halvora Rotobench"), this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont nameFont = ProductName->font();
    nameFont.setBold(true);
    // Scales the inherited size, so a 10-point default becomes 14 points.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    ProductName->setFont(nameFont);

    Version = new QLabel(QStringLiteral("Version " ROTOBENCH_VERSION), this);
    Version->setObjectName(QStringLiteral("Version"));

    Comments = new QLabel(QStringLiteral("Rotobench connects to a motor-control demonstration board on a serial "
                                         "port: it runs and stops the motor, sets its speed and direction, shows "
                                         "the board's live telemetry and downloads the motor setup."),
                          this);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);

    // The href is never read: the lambda ignores the link text, so activating the link always
    // opens the guide.
    UserGuideLabel = new QLabel(QStringLiteral("<a href=\"user-guide\">Open the user guide</a>"), this);
    UserGuideLabel->setObjectName(QStringLiteral("UserGuideLabel"));
    // Keyboard access lets the link be reached with Tab and activated without the mouse.
    UserGuideLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(UserGuideLabel, &QLabel::linkActivated, this, [this] { UserGuideLabelClick(); });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button it is pressed by Enter anywhere in the dialog.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(16, 8, 16, 0);
    text->setSpacing(6);
    text->addWidget(ProductName);
    text->addWidget(Version);
    text->addSpacing(4);
    text->addWidget(Comments);
    text->addWidget(UserGuideLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 12);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);

    auto* page = new QVBoxLayout(this);
    // No outer margins, so the picture reaches the dialog's edges; the text and button rows bring
    // their own side margins.
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);
    page->addWidget(ProgramIcon);
    page->addLayout(text);
    page->addLayout(buttons);
    // The dialog takes exactly the size its layout asks for, and the user cannot resize it.
    page->setSizeConstraint(QLayout::SetFixedSize);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // Drawn again for the scale of the screen the box opens on.
    ProgramIcon->setPixmap(AboutPicture(devicePixelRatioF()));
    QDialog::showEvent(event);
}

void TAboutBox::UserGuideLabelClick()
{
    const QUrl guide = UserGuideUrl();
    // Native separators are only for the path shown in the messages; the URL itself is opened
    // unchanged.
    const QString path = QDir::toNativeSeparators(guide.toLocalFile());
    // A missing guide is reported with its path rather than handed to the desktop as a dead link.
    if (!QFileInfo(path).isFile()) {
        Dialogs::Inform(this, QStringLiteral("User Guide"), QStringLiteral("The user guide was not found:\n") + path,
                        Dialogs::Icon::Warning);
        return;
    }
    // openUrl returns false when no program could be started for the file.
    if (!QDesktopServices::openUrl(guide))
        Dialogs::Inform(this, QStringLiteral("User Guide"),
                        QStringLiteral("No program could be started to show the user guide:\n") + path,
                        Dialogs::Icon::Warning);
}
