// Every window and every kind of box, opened for real and grabbed as rendered: each visible,
// enabled text must stand out from the pixels behind it, and no label may be cut off. The same
// binary runs again with QT_SCALE_FACTOR=2 (and 1.5 for the frame lines).
#include "MainTestSupport.h"

#include "about/About.h"
#include "history/History.h"
#include "mainwindow/ComSettingsDialog.h"
#include "mainwindow/MainClose.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/CheckLed.h"
#include "widgets/HyperButton.h"
#include "widgets/MatrixText.h"
#include "widgets/MeterBase.h"
#include "widgets/ScrollText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The usual accessibility level for text, and the least for the colours the program's own
// design fixes (the fault text's green and red).
constexpr double kTextContrast = 4.5;
constexpr double kFixedColourContrast = 3.0;

double Luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of an image: the background of a widget whose text is small.
QRgb MostFrequent(const QImage& image)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// The texts a widget draws by itself; with shown, they are replaced by those (by empty texts
// where shown is shorter). One place for each kind of widget, for reading and for writing.
QStringList SwapTexts(QWidget* widget, const QStringList* shown = nullptr)
{
    QStringList texts;
    const auto one = [&](const QString& current, auto&& write) {
        texts << current;
        if (shown)
            write(shown->value(texts.size() - 1));
    };
    if (auto* label = qobject_cast<QLabel*>(widget))
        one(label->text(), [&](const QString& t) { label->setText(t); });
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        one(button->text(), [&](const QString& t) { button->setText(t); });
    else if (auto* led = qobject_cast<TCheckLed*>(widget))
        one(led->caption(), [&](const QString& t) { led->setCaption(t); });
    else if (auto* meter = qobject_cast<TMeterBase*>(widget))
        one(meter->caption(), [&](const QString& t) { meter->setCaption(t); });
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        one(group->title(), [&](const QString& t) { group->setTitle(t); });
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        one(edit->text(), [&](const QString& t) { edit->setText(t); });
    else if (auto* text = qobject_cast<QTextEdit*>(widget))
        one(text->toPlainText(), [&](const QString& t) { text->setPlainText(t); });
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->currentIndex() >= 0)
        one(combo->currentText(), [&](const QString& t) { combo->setItemText(combo->currentIndex(), t); });
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
        for (int i = 0; i < tabs->count(); ++i)
            one(tabs->tabText(i), [&](const QString& t) { tabs->setTabText(i, t); });
    else if (auto* list = qobject_cast<QListWidget*>(widget))
        for (int i = 0; i < list->count(); ++i)
            one(list->item(i)->text(), [&](const QString& t) { list->item(i)->setText(t); });
    return texts;
}

// The text a widget draws by itself, which the test can take away and put back.
class TTextOf {
public:
    explicit TTextOf(QWidget* widget) : m_widget(widget), m_texts(SwapTexts(widget)) {}

    bool HasText() const
    {
        return std::any_of(m_texts.begin(), m_texts.end(), [](const QString& t) { return !t.trimmed().isEmpty(); });
    }
    QString Text() const { return m_texts.join(' '); }

    void Show(bool shown)
    {
        const QSignalBlocker quiet(m_widget);
        const QStringList none;
        SwapTexts(m_widget, shown ? &m_texts : &none);
    }

private:
    QWidget* m_widget;
    QStringList m_texts;
};

class ReadabilityTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WriteSettings("[System]\nCom Port=/dev/rb-missing\nAuto Connect=0\n");
        Start();
        Dialogs::SetResponders({}, {}); // the real boxes, as the operator sees them
        CatchBoxes();
    }

    // Shows a window as the program does and lets it lay itself out and paint.
    void Open(QWidget* window)
    {
        window->show();
        Settle();
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QImage Grab(QWidget* window, QWidget* widget) const
    {
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The lowest contrast a text may have where it stands.
    double Required(QWidget* widget)
    {
        return widget == Main().Controls().FaultVrScrollText ? kFixedColourContrast : kTextContrast;
    }

    // The text's own pixels against the same pixels without it: the best-rendered pixel of the
    // glyphs is its colour, thin edges blend into the background.
    double TextContrast(QWidget* window, QWidget* widget, TTextOf& text) const
    {
        const QImage with = Grab(window, widget);
        text.Show(false);
        const QImage without = Grab(window, widget);
        text.Show(true);
        double best = 1.0;
        for (int y = 0; y < with.height() && y < without.height(); ++y)
            for (int x = 0; x < with.width() && x < without.width(); ++x)
                best = std::max(best, Contrast(with.pixel(x, y), without.pixel(x, y)));
        return best;
    }

    // A ticker may be between two passes of its text: its own text colour against what it shows.
    double TickerContrast(QWidget* window, QWidget* widget) const
    {
        const QRgb background = MostFrequent(Grab(window, widget));
        QColor ink;
        if (auto* ticker = qobject_cast<TScrollText*>(widget))
            ink = ticker->textColor();
        else if (auto* matrix = qobject_cast<TMatrixText*>(widget))
            ink = matrix->dotColor();
        return Contrast(ink.rgb(), background);
    }

    // A plain-text label's text, laid out by its font's metrics, must fit inside its rectangle.
    static QString Clipping(QLabel* label)
    {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return {};
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = QFontMetrics(label->font(), label).boundingRect(room, flags, label->text());
        if (room.contains(needed))
            return {};
        return QString("needs %1x%2, has %3x%4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    }

    // Every visible, enabled text of window, with what is wrong with it.
    QStringList Problems(QWidget* window, const QString& name)
    {
        Settle();
        QStringList problems;
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            if (!widget->isVisibleTo(window) || !widget->isEnabled() || widget->visibleRegion().isEmpty())
                continue;
            if (widget->window() != window) // another window (a box) parented to this one
                continue;
            const QString where = name + ": " + widget->metaObject()->className() +
                                  (widget->objectName().isEmpty() ? "" : " " + widget->objectName());
            double contrast = 0;
            QString text;
            if (qobject_cast<TScrollText*>(widget) || qobject_cast<TMatrixText*>(widget)) {
                text = widget->property("text").toString();
                if (text.trimmed().isEmpty())
                    continue;
                contrast = TickerContrast(window, widget);
            } else {
                TTextOf textOf(widget);
                if (!textOf.HasText())
                    continue;
                text = textOf.Text();
                contrast = TextContrast(window, widget, textOf);
            }
            if (contrast < Required(widget))
                problems << QString("%1 \"%2\": contrast %3:1, needs %4:1")
                                .arg(where, text)
                                .arg(contrast, 0, 'f', 2)
                                .arg(Required(widget), 0, 'f', 1);
            if (auto* label = qobject_cast<QLabel*>(widget); label && !Clipping(label).isEmpty())
                problems << QString("%1 \"%2\" is cut off: %3").arg(where, label->text(), Clipping(label));
        }
        return problems;
    }

    // Every box that comes up is checked, with its details opened when it has some, and closed:
    // the boxes the program shows by itself (a setup window's prompt) and those a case asks for.
    void CatchBoxes()
    {
        m_catcher.setInterval(10);
        QObject::connect(&m_catcher, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++m_boxesSeen;
            const QString name = m_boxName.isEmpty() ? "\"" + box->windowTitle() + "\" box" : m_boxName;
            m_problems << Problems(box, name);
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole) { // "Show Details..."
                    button->click();
                    m_problems << Problems(box, name + " (details shown)");
                }
            box->done(0);
        });
        m_catcher.start();
    }

    // Runs show, which must open a modal box.
    void CheckBox(const QString& name, const std::function<void()>& show)
    {
        m_boxName = name;
        const int before = m_boxesSeen;
        show();
        EXPECT_GT(m_boxesSeen, before) << name.toStdString() << ": no box was shown";
        m_boxName.clear();
    }

    QTimer m_catcher;
    int m_boxesSeen = 0;
    QString m_boxName;
    QStringList m_problems;
};

TEST_F(ReadabilityTest, EveryWindowAndEveryBoxHasReadableTextsThatFit)
{
    const std::vector<std::pair<QString, QWidget*>> windowsToOpen = {
        {"main window", windows->frmMain.get()},
        {"setup window (brushless)", windows->frmSetup.get()},
        {"setup window (brush)", windows->frmSetup1.get()},
        {"COM settings", windows->frmComSet.get()},
        {"pattern window", windows->frmRepeat.get()},
        {"About box", windows->AboutBox.get()},
        {"History window", windows->frmHistory.get()},
    };
    // Without a board the instruments are dimmed on purpose: their dashes are no readings and
    // must recede. Their texts are judged as they show a board's readings, undimmed.
    for (QGraphicsEffect* dim : windows->frmMain->findChildren<QGraphicsEffect*>())
        dim->setEnabled(false);
    for (const auto& [name, window] : windowsToOpen) {
        Open(window);
        m_problems << Problems(window, name);
    }

    // The program's own box first: Connect with a port that does not exist.
    CheckBox("\"COM Port Error\" box", [this] { Main().Controls().ConnectVrHyperButton->click(); });

    using Dialogs::Icon;
    const struct {
        const char* kind;
        Dialogs::MessageRequest request;
    } boxes[] = {
        {"information", {"Information", "The setup was saved.", {}, Icon::Information, Dialogs::Buttons::Ok}},
        {"warning", {"Warning", "The value is outside its range.", {}, Icon::Warning, Dialogs::Buttons::Ok}},
        {"error", {"Error", "The file could not be written.", {}, Icon::Error, Dialogs::Buttons::Ok}},
        {"question", {"Question", "Save the changes?", {}, Icon::Question, Dialogs::Buttons::YesNo}},
        {"warning with details",
         {"Warning", "The port did not open.", "The device /dev/ttyS9 does not exist.", Icon::Warning,
          Dialogs::Buttons::Ok}},
        {"motor running question", MotorRunningQuestion()},
    };
    for (const auto& [name, window] : windowsToOpen)
        for (const auto& box : boxes)
            CheckBox(QString("%1 box over the %2").arg(box.kind, name), [&] { Dialogs::Message(window, box.request); });

    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join('\n').toStdString();
}

// The setup captions with a run of blanks inside ("8) Hall Sensor          Phase Angle") show
// as two lines broken at the blanks: no word alone on a line, no wide gap.
TEST_F(ReadabilityTest, SetupCaptionsBreakAtTheirRunOfBlanks)
{
    int captions = 0;
    for (QWidget* window :
         {static_cast<QWidget*>(windows->frmSetup.get()), static_cast<QWidget*>(windows->frmSetup1.get())}) {
        Open(window);
        for (QLabel* label : window->findChildren<QLabel*>()) {
            const QStringList parts = label->text().split(QRegularExpression(" {3,}"));
            if (parts.size() < 2)
                continue;
            ++captions;
            QTextLayout layout(label->text(), label->font());
            layout.setTextOption(QTextOption(Qt::AlignLeft));
            layout.beginLayout();
            QStringList lines;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                lines << label->text().mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
            EXPECT_EQ(lines, parts) << label->text().toStdString();
        }
    }
    EXPECT_EQ(captions, 3); // Hall sensor twice, the MFM filter once
}

// Every panel of the setup windows shows all four of its frame lines, also where its edges
// fall between device pixels (the ctest entry at QT_SCALE_FACTOR=1.5).
TEST_F(ReadabilityTest, SetupPanelsShowAllFourFrameLines)
{
    for (QWidget* window :
         {static_cast<QWidget*>(windows->frmSetup.get()), static_cast<QWidget*>(windows->frmSetup1.get())}) {
        Open(window);
        // The whole window, as it is painted, so the panels keep their places between device pixels.
        const QImage whole = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal scale = whole.devicePixelRatio();
        for (QFrame* panel : window->findChildren<QFrame*>(QRegularExpression("Panel$"))) {
            const QRectF logical(panel->mapTo(window, QPoint(0, 0)), panel->size());
            const QRect device(QPoint(qRound(logical.left() * scale), qRound(logical.top() * scale)),
                               QPoint(qRound(logical.right() * scale) - 1, qRound(logical.bottom() * scale) - 1));
            const QImage image = whole.copy(device);
            const int w = image.width(), h = image.height();
            // An edge is drawn when one of its two outermost device-pixel lines differs from
            // the panel's inside along most of its length.
            const auto drawn = [&](bool horizontal, bool far) {
                const int length = horizontal ? w : h;
                for (int depth = 0; depth < 2; ++depth) {
                    int differing = 0;
                    for (int i = 4; i < length - 4; ++i) {
                        const auto at = [&](int d) {
                            const int line = far ? (horizontal ? h : w) - 1 - d : d;
                            return horizontal ? image.pixel(i, line) : image.pixel(line, i);
                        };
                        differing += at(depth) != at(6);
                    }
                    if (differing > (length - 8) * 8 / 10)
                        return true;
                }
                return false;
            };
            const QString name = panel->objectName();
            EXPECT_TRUE(drawn(true, false)) << name.toStdString() << ": top";
            EXPECT_TRUE(drawn(true, true)) << name.toStdString() << ": bottom";
            EXPECT_TRUE(drawn(false, false)) << name.toStdString() << ": left";
            EXPECT_TRUE(drawn(false, true)) << name.toStdString() << ": right";
        }
    }
}

} // namespace
