#include "pattern/PatternWindow.h"

#include "widgets/ScreenPlacement.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QRadialGradient>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>

namespace {

// Four optional digits, blank shown for a missing one.
const QString SpeedMask = QStringLiteral("9999; ");
// Three optional digits, a fixed point, one optional digit.
const QString TimeMask = QStringLiteral("999.9; ");

const QColor Lime(0, 255, 0);

// Dash 18 on 6 off and dots 3 on 3 off: long enough to read as dashes and dots on the
// green at a pen width of one pixel.
const QList<qreal> GuideDashes{18, 6};
const QList<qreal> PhaseDots{3, 3};

QFont WindowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont HeadingFont()
{
    QFont font = WindowFont();
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

QPen SolidPen(const QColor& color, int width) { return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

QPen PatternedPen(const QColor& color, const QList<qreal>& dashes)
{
    QPen pen(color, 1, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern(dashes);
    return pen;
}

// A masked entry: the mask gives the fixed length, the literal point and overwrite
// typing. Qt's digit positions also take any Unicode number (such as superscripts or
// Arabic-Indic digits); the validator holds them to 0-9, the blank and the point.
QLineEdit* MakeMaskedEdit(QWidget* parent, const QString& name, const QString& mask, const QString& text)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setInputMask(mask);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 .]*")), edit));
    edit->setText(text);
    // Lime on black while it takes entries; a locked entry keeps the style's greyed colours.
    QPalette colours = edit->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, Lime);
    }
    edit->setPalette(colours);
    edit->setFixedWidth(64);
    return edit;
}

QFrame* MakeLinePanel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(geometry);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

QPoint PatternWindowPosition(int screenWidth, int screenHeight, int outerWidth, int outerHeight)
{
    return {screenWidth / 2 - outerWidth / 2 + 45, screenHeight / 2 - outerHeight / 2 + 45};
}

TfrmRepeat::TfrmRepeat(QWidget* parent)
    : QWidget(parent, Qt::Dialog), BackgroundColor(0, 128, 0), TimeAxisColor(Qt::black), TimeAxisWidth(4),
      SpeedAxisColor(TimeAxisColor), SpeedAxisWidth(TimeAxisWidth), ProfileWidth(2), ProfileColor(255, 255, 0),
      TextColor(Qt::white)
{
    setObjectName(QStringLiteral("frmRepeat"));
    setWindowTitle(QStringLiteral("Rotobench - Pattern Window"));
    setFont(WindowFont());
    // On a screen smaller than the window the content scrolls, the Run Pattern row included;
    // the diagram is drawn on the content.
    m_client = ScreenPlacement::ScrolledClient(this);
    m_client->installEventFilter(this);
    ScreenPlacement::SetClientSize(this, QSize(ClientWidth, ClientHeight));

    BuildStatusImage();
    BuildPatternPages();
    BuildRepeatPatternPanel();
    BuildPatternStatusPanel();
    BuildPatternFileButtons();
}

void TfrmRepeat::BuildStatusImage()
{
    // An amber ball lit from the upper left, on a transparent ground so the diagram's
    // green shows around it.
    QPixmap ball(15, 16);
    ball.fill(Qt::transparent);
    QPainter painter(&ball);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shading(QPointF(7.5, 8.0), 7.0, QPointF(5.0, 5.5));
    shading.setColorAt(0.0, QColor(255, 236, 170));
    shading.setColorAt(0.45, QColor(255, 176, 0));
    shading.setColorAt(1.0, QColor(140, 80, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shading);
    painter.drawEllipse(QRectF(0.5, 1.0, 14.0, 14.0));
    painter.end();

    StatusImage = new QLabel(m_client);
    StatusImage->setObjectName(QStringLiteral("StatusImage"));
    StatusImage->setGeometry(200, 41, 15, 16);
    StatusImage->setPixmap(ball);
}

void TfrmRepeat::BuildPatternPages()
{
    PatternPagePanel = new QFrame(m_client);
    PatternPagePanel->setObjectName(QStringLiteral("PatternPagePanel"));
    PatternPagePanel->setGeometry(0, 265, ClientWidth, 278);
    PageControl1 = new QTabWidget(PatternPagePanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* pageLayout = new QHBoxLayout(PatternPagePanel);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(PageControl1);

    const QString endSpeedNames[4] = {QStringLiteral("P1EndtSpeedEdit"), QStringLiteral("P2EndSpeedEdit"),
                                      QStringLiteral("P3EndSpeedEdit"), QStringLiteral("P4EndSpeedEdit")};
    const QString directionNames[4] = {QStringLiteral("P1DirectionComboBox"), QStringLiteral("P2DirectionComboBox"),
                                       QStringLiteral("P3DirectionComboBox"), QStringLiteral("P4DirectionCombo")};

    for (int tab = 0; tab < 4; ++tab) {
        const QString prefix = QStringLiteral("P%1").arg(tab + 1);
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(tab + 1));
        PageControl1->addTab(sheet, QStringLiteral("Pattern%1 (P%1)").arg(tab + 1));

        TProfileEntries& entries = Profiles[tab];
        entries.StartSpeedEdit = MakeMaskedEdit(sheet, prefix + "StartSpeedEdit", SpeedMask, QStringLiteral("1200"));
        entries.EndSpeedEdit = MakeMaskedEdit(sheet, endSpeedNames[tab], SpeedMask, QStringLiteral("1500"));
        entries.AccTimeEdit = MakeMaskedEdit(sheet, prefix + "AccTimeEdit", TimeMask, QStringLiteral("20 .5"));
        entries.DecelTimeEdit = MakeMaskedEdit(sheet, prefix + "DecelTimeEdit", TimeMask, QStringLiteral("40 .5"));
        entries.RunTimeEdit = MakeMaskedEdit(sheet, prefix + "RunTimeEdit", TimeMask, QStringLiteral("100.5"));
        entries.IdleTimeEdit = MakeMaskedEdit(sheet, prefix + "IdleTimeEdit", TimeMask, QStringLiteral("10 .5"));
        entries.DirectionComboBox = new QComboBox(sheet);
        entries.DirectionComboBox->setObjectName(directionNames[tab]);
        entries.DirectionComboBox->addItems({QStringLiteral("Clockwise"), QStringLiteral("Counter Clockwise")});
        entries.DirectionComboBox->setCurrentIndex(tab == 0 ? 0 : 1);

        struct Row {
            QString caption;
            QWidget* entry;
            QString unit;
        };
        const Row rows[7] = {
            {QStringLiteral("1) Start Speed"), entries.StartSpeedEdit, QStringLiteral("RPM")},
            {QStringLiteral("2)  End Speed"), entries.EndSpeedEdit, QStringLiteral("RPM")},
            {QStringLiteral("3) Acceleration Time"), entries.AccTimeEdit, QStringLiteral("Sec")},
            {QStringLiteral("4) Deceleration Time"), entries.DecelTimeEdit, QStringLiteral("Sec")},
            {QStringLiteral("5) Run Time"), entries.RunTimeEdit, QStringLiteral("Sec")},
            {QStringLiteral("6) Idle Time"), entries.IdleTimeEdit, QStringLiteral("Sec")},
            {QStringLiteral("7) Direction"), entries.DirectionComboBox, QString()},
        };

        // Entries 1 to 4 on the left, 5 to 7 on the right; the direction list, which has
        // no unit, also takes the unit's column.
        auto* grid = new QGridLayout(sheet);
        grid->setContentsMargins(40, 30, 40, 24);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(22);
        grid->setColumnMinimumWidth(3, 60);
        for (int i = 0; i < 7; ++i) {
            const int row = i < 4 ? i : i - 4;
            const int column = i < 4 ? 0 : 4;
            grid->addWidget(new QLabel(rows[i].caption, sheet), row, column);
            if (rows[i].unit.isEmpty()) {
                grid->addWidget(rows[i].entry, row, column + 1, 1, 2, Qt::AlignLeft);
            } else {
                grid->addWidget(rows[i].entry, row, column + 1, Qt::AlignLeft);
                grid->addWidget(new QLabel(rows[i].unit, sheet), row, column + 2);
            }
        }
        grid->setColumnStretch(3, 1);
        grid->setColumnStretch(7, 1);
        grid->setRowStretch(4, 1);
    }
}

void TfrmRepeat::BuildRepeatPatternPanel()
{
    RepeatPatternPanel = MakeLinePanel(m_client, QStringLiteral("RepeatPatternPanel"), QRect(0, 543, ClientWidth, 42));
    Label1 = MakeLabel(RepeatPatternPanel, QStringLiteral("Label1"), QStringLiteral("Repeat Pattern   = "));
    Label1->setFont(HeadingFont());
    Label2 = MakeLabel(RepeatPatternPanel, QStringLiteral("Label2"),
                       QStringLiteral("20 * P1 + 10* P2 + 10*P3 + 12*P2 + 10 * P3"));
    Button1 = new QPushButton(QStringLiteral("Change..."), RepeatPatternPanel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Confirm"), RepeatPatternPanel);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* line = new QHBoxLayout(RepeatPatternPanel);
    line->setContentsMargins(16, 4, 16, 4);
    line->addWidget(Label1);
    line->addWidget(Label2);
    line->addStretch(1);
    line->addWidget(Button1);
    line->addWidget(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TfrmRepeat::BuildPatternStatusPanel()
{
    // Aligned to the bottom of the client area.
    PatternStatusPanel =
        MakeLinePanel(m_client, QStringLiteral("PatternStatusPanel"), QRect(0, ClientHeight - 41, ClientWidth, 41));
    Label55 = MakeLabel(PatternStatusPanel, QStringLiteral("Label55"), QStringLiteral("Pattern Status    = "));
    Label55->setFont(HeadingFont());
    Label56 = MakeLabel(PatternStatusPanel, QStringLiteral("Label56"), QStringLiteral("1 * P1    Running"));

    auto* line = new QHBoxLayout(PatternStatusPanel);
    line->setContentsMargins(16, 4, 16, 4);
    line->addWidget(Label55);
    line->addWidget(Label56);
    line->addStretch(1);
    RunStopButton = new QPushButton(QStringLiteral("Run Pattern"), PatternStatusPanel);
    RunStopButton->setObjectName(QStringLiteral("RunStopButton"));
    line->addWidget(RunStopButton);
    connect(RunStopButton, &QPushButton::clicked, this, [this] { RunStopButtonClick(); });
}

bool TfrmRepeat::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TfrmRepeat::FormActivate()
{
    // The client size is fixed at construction; the outer size only serves the placement, which
    // is then moved into the screen's available area so the whole window can be reached.
    const QRect screenArea = screen()->geometry();
    ScreenPlacement::MoveWhole(
        this,
        screenArea.topLeft() + PatternWindowPosition(screenArea.width(), screenArea.height(), OuterWidth, OuterHeight));
}

bool TfrmRepeat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Paint) {
        QPainter canvas(m_client);
        FormPaint(canvas);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmRepeat::FormPaint(QPainter& canvas) const
{
    canvas.save();

    // Diagram area (2,2)-(735,264), right and bottom edges exclusive, with a thin outline.
    canvas.setPen(QPen(Qt::black, 1));
    canvas.setBrush(BackgroundColor);
    canvas.drawRect(QRect(QPoint(2, 2), QPoint(733, 262)));

    // Time axis and its arrow head.
    canvas.setPen(SolidPen(TimeAxisColor, TimeAxisWidth));
    canvas.drawLine(80, 200, 620, 200);
    canvas.setPen(SolidPen(TimeAxisColor, 1));
    canvas.setBrush(TimeAxisColor);
    canvas.drawPolygon(QPolygon({QPoint(635, 200), QPoint(620, 190), QPoint(620, 210)}));

    // End-speed guide.
    canvas.setPen(PatternedPen(TimeAxisColor, GuideDashes));
    canvas.drawLine(100, 50, 160, 50);

    // Speed axis and its arrow head.
    canvas.setPen(SolidPen(SpeedAxisColor, SpeedAxisWidth));
    canvas.drawLine(100, 30, 100, 220);
    canvas.setPen(SolidPen(SpeedAxisColor, 1));
    canvas.setBrush(SpeedAxisColor);
    canvas.drawPolygon(QPolygon({QPoint(100, 15), QPoint(90, 30), QPoint(110, 30)}));

    // Phase ends: acceleration, run, deceleration, idle.
    canvas.setPen(PatternedPen(SpeedAxisColor, PhaseDots));
    for (const int x : {160, 340, 460, 580})
        canvas.drawLine(x, 30, x, 220);

    // One cycle of the profile; the idle time lies on the time axis.
    canvas.setPen(SolidPen(ProfileColor, ProfileWidth));
    canvas.drawPolyline(QPolygon({QPoint(100, 200), QPoint(160, 50), QPoint(340, 50), QPoint(460, 200)}));
    canvas.drawLine(580, 200, 600, 150);

    // Texts by their top-left corners, on a transparent background.
    canvas.setFont(font());
    canvas.setPen(TextColor);
    canvas.setBackgroundMode(Qt::TransparentMode);
    const struct {
        int x;
        int y;
        const char* text;
    } texts[] = {
        {15, 195, "Start Speed"}, {15, 45, "End Speed"}, {30, 125, "SPEED"}, {350, 240, "TIME"},
        {115, 205, "acc."},       {235, 205, "run"},     {385, 205, "dec."}, {505, 205, "Idle"},
    };
    for (const auto& text : texts)
        canvas.drawText(QRect(text.x, text.y, 200, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text.text));

    canvas.restore();
}
