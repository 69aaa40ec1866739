// The real box behind the dialog seam, for a question whose answers are named actions.
#include "widgets/Dialogs.h"

#include "WidgetTestSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A Yes/No/Cancel question whose Yes and No buttons carry action texts instead of the standard
// words.
Dialogs::MessageRequest ActionQuestion()
{
    Dialogs::MessageRequest question{
        "Motor Running", "The motor is running.", {}, Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel};
    question.yesText = "Stop the motor and close";
    question.noText = "Leave it running and close";
    return question;
}

// Shows the question for real; act works on the box once it is up.
Dialogs::Answer AskAndAct(const std::function<void(QMessageBox&)>& act)
{
    // Message blocks in the box's modal loop, so a 10 ms timer running in that loop finds the box
    // once it is visible.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            // The poll stops before acting, so act runs only once per question.
            poll.stop();
            act(*box);
        }
    });
    poll.start();
    return Dialogs::Message(nullptr, ActionQuestion());
}

TEST(DialogsTest, QuestionWithNamedActionsShowsTheirTextsAndMapsEveryWayOut)
{
    QStringList texts;
    EXPECT_EQ(AskAndAct([&](QMessageBox& box) {
                  for (QAbstractButton* button : box.buttons())
                      texts << button->text();
                  // Escape closes the box as Cancel.
                  WidgetTest::Key(&box, Qt::Key_Escape);
              }),
              Dialogs::Answer::Cancel);
    // Button order may differ by platform, so the texts are sorted before they are compared.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Cancel", "Leave it running and close", "Stop the motor and close"}));
    // Return presses the default button, which is Yes, the first action.
    EXPECT_EQ(AskAndAct([](QMessageBox& box) { WidgetTest::Key(&box, Qt::Key_Return); }), Dialogs::Answer::Yes)
        << "Enter takes the first action";
    EXPECT_EQ(AskAndAct([](QMessageBox& box) { box.button(QMessageBox::No)->click(); }), Dialogs::Answer::No);
}

TEST(DialogsTest, QuestionOvertakenByEventsClosesWithItsWithdrawnAnswer)
{
    bool overtaken = false;
    Dialogs::MessageRequest question = ActionQuestion();
    // The dialog keeps checking withdrawWhen while it is open. Once it returns true, the box
    // closes with withdrawnAnswer.
    question.withdrawWhen = [&] { return overtaken; };
    question.withdrawnAnswer = Dialogs::Answer::No;
    bool wasShown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            wasShown = true;
            // Nothing is clicked. The box closes only because the dialog sees the flag on a later
            // check.
            overtaken = true; // the box stays up until its next look
        }
    });
    poll.start();
    EXPECT_EQ(Dialogs::Message(nullptr, question), Dialogs::Answer::No);
    EXPECT_TRUE(wasShown);
}

} // namespace
