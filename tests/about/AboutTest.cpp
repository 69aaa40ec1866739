/*
 * gtest tests of the about box and the user-guide lookup. They check the box's labels against the
 * version macros, the picture's scale in device pixels, and that OK accepts the dialog. They also
 * check that the guide URL names an existing local HTML file and prefers an installed copy under
 * share/doc/rotobench beside a bin directory. Finally the guide must open through QDesktopServices
 * from the label link, with a recording QObject standing in as the handler for file URLs and
 * dialog responders catching any message box.
 */
#include "about/About.h"
#include "about/AboutPicture.h"

#include "Version.h"
#include "widgets/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtMath>
#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's browser: records the address it was asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT

public:
    // Every URL passed to Open, in call order.
    QList<QUrl> Opened;

public slots:
    // QDesktopServices invokes this by the slot name "Open", so it must stay a slot with this
    // signature.
    void Open(const QUrl& url) { Opened.append(url); }
};

TEST(AboutBox, ShowsNameVersionAndWhatTheProgramIs)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Rotobench"));
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Halvora Rotobench"));
    EXPECT_TRUE(box.Version->text().contains(QStringLiteral(ROTOBENCH_VERSION)));
    EXPECT_TRUE(QStringLiteral(ROTOBENCH_CAPTION).endsWith(QStringLiteral(ROTOBENCH_VERSION)))
        << "the box and the main window's caption name the same version";
    EXPECT_FALSE(box.Comments->text().isEmpty());
}

TEST(AboutBox, PictureIsDrawnAtTheScreensScale)
{
    TAboutBox box;
    const QPixmap shown = box.ProgramIcon->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The shown pixmap has a logical size of 460x200 at the box's own device pixel ratio.
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(460, 200));
    EXPECT_EQ(shown.devicePixelRatio(), box.devicePixelRatioF());
    for (const qreal scale : {1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const QPixmap picture = AboutPicture(scale);
        // qCeil rounds up, so scale 1.5 gives 690x300 device pixels.
        EXPECT_EQ(picture.size(), QSize(qCeil(460 * scale), qCeil(200 * scale))) << "a device pixel each";
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(460, 200));
    }
}

TEST(AboutBox, OkClosesTheBoxAccepted)
{
    TAboutBox box;
    box.show();
    box.OKButton->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(UserGuide, IsAnExistingHtmlFile)
{
    const QUrl guide = UserGuideUrl();
    ASSERT_TRUE(guide.isLocalFile());
    EXPECT_TRUE(QFileInfo(guide.toLocalFile()).isFile()) << qPrintable(guide.toLocalFile());
    EXPECT_TRUE(guide.toLocalFile().endsWith(QStringLiteral("user-guide.html")));
}

TEST(UserGuide, AnInstalledProgramFindsTheGuideInItsShareDirectory)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/doc/rotobench")));
    const QString installedGuide = prefix.filePath(QStringLiteral("share/doc/rotobench/user-guide.html"));
    const QString programDirectory = prefix.filePath(QStringLiteral("bin"));

    const QUrl beforeInstall = UserGuideUrlFor(programDirectory);
    // Before the installed file exists, the lookup must fall back to some other existing file.
    EXPECT_NE(beforeInstall.toLocalFile(), installedGuide) << "without an installed guide the sources' copy serves";
    EXPECT_TRUE(QFileInfo(beforeInstall.toLocalFile()).isFile());

    QFile guide(installedGuide);
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<html></html>");
    guide.close();
    EXPECT_EQ(UserGuideUrlFor(programDirectory), QUrl::fromLocalFile(installedGuide));
}

TEST(UserGuide, TheLinkOpensTheGuide)
{
    QStringList boxes; // a box here means the guide could not be shown
    Dialogs::SetResponders(
        [&boxes](const Dialogs::MessageRequest& request) {
            boxes.append(request.text);
            return Dialogs::Answer::Ok;
        },
        {});
    TUrlRecorder browser;
    // The handler is registered before the box is built. It is unset right after the link fires
    // and before any expectation, so a failed ASSERT cannot leave the handler pointing at this
    // destroyed local object.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "Open");
    TAboutBox box;
    // Emitting linkActivated directly runs the box's link handler without a mouse click.
    emit box.UserGuideLabel->linkActivated(QStringLiteral("user-guide"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    Dialogs::SetResponders({}, {});

    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));

    ASSERT_EQ(browser.Opened.size(), 1);
    EXPECT_EQ(browser.Opened.front(), UserGuideUrl());
}

} // namespace

#include "AboutTest.moc"
