// What a setup window shows before its first restore: the form's initial entries. Some differ
// on purpose from the remembered setup's defaults (the speed limit shows 2500, not 7000), and
// the ones a construction reads from the profile show the profile's values.
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/CheckLed.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>

namespace {

// Every value-holding control of window, in the order of the window's children.
std::vector<std::string> ShownEntries(const QWidget& window)
{
    // One string per value-holding control, such as "text 200", "led on", "index 0" or "checks
    // 000", so a whole form compares as one vector.
    std::vector<std::string> entries;
    // findChildren searches the whole tree, so controls inside group boxes and panels are
    // included.
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // An editable combo box has a line edit of its own; skipping it avoids a second entry for
        // a combo that is reported by its index below.
        if (auto* line = qobject_cast<const QLineEdit*>(child);
            line && !qobject_cast<const QComboBox*>(child->parent()))
            entries.push_back("text " + line->text().toStdString());
        else if (auto* led = qobject_cast<const TCheckLed*>(child))
            entries.push_back(std::string("led ") + (led->isChecked() ? "on" : "off"));
        else if (auto* list = qobject_cast<const QComboBox*>(child))
            entries.push_back("index " + std::to_string(list->currentIndex()));
        else if (auto* radio = qobject_cast<const QRadioButton*>(child))
            entries.push_back(std::string("radio ") + (radio->isChecked() ? "on" : "off"));
        else if (auto* bar = qobject_cast<const QAbstractSlider*>(child);
                 bar && !qobject_cast<const QScrollBar*>(child))
            entries.push_back("bar " + std::to_string(bar->value()));
        else if (auto* checks = qobject_cast<const QListWidget*>(child)) {
            std::string marks;
            for (int i = 0; i < checks->count(); ++i)
                marks += checks->item(i)->checkState() == Qt::Checked ? '1' : '0';
            entries.push_back("checks " + marks);
        }
    }
    return entries;
}

using InitialEntriesTest = SetupWindowTest;

// The full ordered list is compared, so adding, removing or moving a control fails this test just
// as a changed value does.
TEST_F(InitialEntriesTest, TheBrushlessWindowShowsTheFormsInitialEntries)
{
    TfrmSetup w(Host, Host);
    const std::vector<std::string> expected{"text Brushless DC Motor",
                                            "text 200",
                                            "text 5",
                                            "led off",
                                            "led on",
                                            "text 1500",
                                            "index 0",
                                            "checks 000",
                                            "led off",
                                            "led on",
                                            "text 1024",
                                            "led off",
                                            "led on",
                                            "index 0",
                                            "text 400",
                                            "text 6.3",
                                            "text 7000",
                                            "text 0.713",
                                            "text 0.613",
                                            "text 0.172",
                                            "text 0.615",
                                            "text 0.376",
                                            "text 0.542",
                                            "text 120",
                                            "text 40",
                                            "text 110",
                                            "index 0",
                                            "index 4",
                                            "led on",
                                            "led off"};
    EXPECT_EQ(ShownEntries(w), expected);
}

TEST_F(InitialEntriesTest, TheBrushWindowShowsTheFormsInitialEntries)
{
    // Host.Brush is set before construction so the brush window is built for a brush board.
    Host.Brush = true;
    TfrmSetup1 w(Host, Host);
    const std::vector<std::string> expected{
        "text Brush DC Motor", "text 12", "text 1", "text 1500", "text 64",  "checks 000", "led off",    "led on",
        "text 1024",           "led off", "led on", "text 255",  "text 6.3", "text 7000",  "text 0.713", "text 0.613",
        "text 0.172",          "index 1", "bar 20", "text 20",   "bar 50",   "text 50",    "radio on",   "radio off",
        "radio off",           "index 2"};
    EXPECT_EQ(ShownEntries(w), expected);
}

} // namespace
