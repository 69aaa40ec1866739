// The frame both setup windows share: two halves, the feedback and speed-loop rows, the
// system limits and the "Settings" buttons.
#include "setup/SetupLayout.h"
#include "setup/SetupWindowBase.h"

#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Fixed width of the left half in pixels; the right half takes whatever width remains, since in
// LayOutWindow it alone gets stretch factor 1.
constexpr int LeftHalfWidth = 353;

// A pair of LEDs inside its own group, each followed by the small degree mark when asked.
void FillPairGroup(QGroupBox* group, TCheckLed* first, TCheckLed* second, bool degreeMarks)
{
    // The layout is installed on the group itself, so the group owns every LED and mark added
    // below; margins of 4 and 2 keep the pair close to the group's frame.
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(4, 2, 4, 2);
    for (TCheckLed* led : {first, second}) {
        row->addWidget(led);
        if (degreeMarks) {
            // One mark per LED, added straight after it, so each mark sits beside its own LED; 0.6
            // of the point size and top alignment raise it like a superscript.
            auto* mark = new QLabel(QStringLiteral("0"));
            QFont font = mark->font();
            font.setPointSizeF(font.pointSizeF() * 0.6);
            mark->setFont(font);
            mark->setAlignment(Qt::AlignTop);
            row->addWidget(mark);
        }
    }
    // The trailing stretch keeps the LEDs packed at the left rather than spread across the group's
    // width.
    row->addStretch();
}
} // namespace

// Appends four rows in this order: device list, Hall phase pair, encoder count and X2/X4 pair.
// Both pair groups get their layouts before AddRow places them in the grid.
void TSetupWindowBase::AddFeedbackRows(QGridLayout* grid, const QString& device, const QString& hall,
                                       const QString& ppr, const QString& qei)
{
    using namespace SetupLayout;
    FillPairGroup(GroupBoxHS, HallSensor60Phase, HallSensor120Phase, true);
    FillPairGroup(GroupBoxX2X4, VelocityModeX2, VelocityModeX4, false);
    AddRow(grid, device, FeedBackTypeCheckListBox);
    AddRow(grid, hall, GroupBoxHS);
    AddRow(grid, ppr, EncoderPPREdit);
    AddRow(grid, qei, GroupBoxX2X4);
}

void TSetupWindowBase::AddSpeedLoopRows(QGridLayout* grid)
{
    using namespace SetupLayout;
    // Each caption gets an object name, so it can be found by name, and its edit as buddy.
    auto caption = [](const QString& text, const QString& name, QWidget* buddy) {
        auto* label = new QLabel(text);
        label->setObjectName(name);
        label->setBuddy(buddy);
        return label;
    };
    // The three rows follow whatever the grid already holds: on a grid with 4 rows they land in
    // rows 4, 5 and 6, captions in column 0 and edits in column 1.
    const int first = grid->rowCount();
    grid->addWidget(caption(QStringLiteral("1) Speed Loop K(P)"), QStringLiteral("PIDLoop1KpLabel"), SpeedLoopKPEdit),
                    first, 0);
    grid->addWidget(SpeedLoopKPEdit, first, 1);
    grid->addWidget(caption(QStringLiteral("2) Speed Loop K(I)"), QStringLiteral("PIDLoop1KiLabel"), SpeedLoopKIEdit),
                    first + 1, 0);
    grid->addWidget(SpeedLoopKIEdit, first + 1, 1);
    grid->addWidget(caption(QStringLiteral("3) Speed Loop K(D)"), QStringLiteral("PIDLoop1KdLabel"), SpeedLoopKDEdit),
                    first + 2, 0);
    grid->addWidget(SpeedLoopKDEdit, first + 2, 1);
}

// Builds the whole frame inside m_Client. The window's own widgets arrive in systemParameters and
// are stacked, in the order given, under the "System Parameters" heading. Every panel, group and
// button named here must already exist, since each is used without a check.
void TSetupWindowBase::LayOutWindow(const std::vector<QWidget*>& systemParameters)
{
    using namespace SetupLayout;
    // With zero margins and spacing, the two halves' frames meet edge to edge.
    auto* halves = new QHBoxLayout(m_Client);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    LeftHalfPanel->setFixedWidth(LeftHalfWidth);
    halves->addWidget(LeftHalfPanel);
    // Stretch 1 gives the right half every pixel beyond the left half's fixed width as the window
    // grows.
    halves->addWidget(RightHalfPanel, 1);

    auto* motor = new QVBoxLayout(MotorParamPanel);
    motor->setContentsMargins(4, 4, 4, 4);
    motor->addWidget(Heading(QStringLiteral("Motor Parameters")));
    motor->addWidget(GroupBox4);
    motor->addWidget(GroupBox5);

    // Three rows, each with a unit label in column 2.
    QGridLayout* limits = Grid(SystemLimitsPanel);
    AddRow(limits, QStringLiteral("1) Voltage Limit"), VoltageLimitEdit, Unit(QStringLiteral("Volts")));
    AddRow(limits, QStringLiteral("2) Current Limit"), CurrentLimitEdit, Unit(QStringLiteral("Amps")));
    AddRow(limits, QStringLiteral("3) Speed  Limit"), SpeedLimitEdit, Unit(QStringLiteral("RPM")));

    // MotorParamPanel got its own layout above; only then is it stacked into the left half.
    auto* left = new QVBoxLayout(LeftHalfPanel);
    left->setContentsMargins(4, 4, 4, 4);
    left->addWidget(MotorParamPanel);
    left->addWidget(Heading(QStringLiteral("System Limits")));
    left->addWidget(SystemLimitsPanel);
    // The stretch keeps the left half's content at the top when the window is taller than it
    // needs.
    left->addStretch();

    auto* system = new QVBoxLayout(SystemParamPanel);
    system->setContentsMargins(4, 4, 4, 4);
    system->addWidget(Heading(QStringLiteral("System Parameters")));
    for (QWidget* widget : systemParameters)
        system->addWidget(widget);
    system->addStretch();

    // The four buttons sit left to right in this order.
    auto* buttons = new QHBoxLayout(GroupBox6);
    for (QPushButton* button : {LoadButton, SaveButton, DefaultButton, DownloadButton})
        buttons->addWidget(button);

    auto* right = new QVBoxLayout(RightHalfPanel);
    right->setContentsMargins(4, 4, 4, 4);
    // Stretch 1 gives the parameter panel all spare height, so the button group keeps its natural
    // height at the bottom.
    right->addWidget(SystemParamPanel, 1);
    right->addWidget(GroupBox6);
}
