// Setup files: Save and Load with their questions and the control-type check.
#include "config/FileRead.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupDocument.h"
#include "setup/SetupTestSupport.h"
#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QPushButton>

#include <filesystem>

namespace {

// Fixture for the file tests: before each test a brushless window is built on Host and filled from
// the profile, so every test starts from profile values with an empty Messages list.
class SetupFilesTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the window is constructed against Host and reads its
        // profile.
        SetupWindowTest::SetUp();
        m_Window = std::make_unique<TfrmSetup>(Host, Host);
        m_Window->RefreshFromProfile();
        // Construction and refresh may post messages; clearing them here lets each test count only
        // the messages its own steps raise.
        Messages.clear();
    }
    TfrmSetup& W() { return *m_Window; }

private:
    std::unique_ptr<TfrmSetup> m_Window;
};

TEST_F(SetupFilesTest, SaveThenLoadBringsTheSetupBackWithoutTouchingTheProfile)
{
    W().MotorVoltageEdit->setText("230");
    W().MotorFreq50Chk->setChecked(true);
    ASSERT_TRUE(W().ControlsChanged());
    // ChosenFile is what the file dialog hands back; a bare "motor" is given so the check below
    // can show that Save appends the ".rbs" suffix.
    ChosenFile = FilePath("motor");
    W().SaveButtonClick();
    ASSERT_EQ(FileRequests.size(), 1u);
    EXPECT_EQ(FileRequests[0].mode, Dialogs::FileMode::Save);
    EXPECT_EQ(FileRequests[0].filter, "Rotobench Setup files (*.rbs)");
    EXPECT_EQ(FileRequests[0].defaultSuffix, "rbs");
    EXPECT_TRUE(std::filesystem::exists(FilePath("motor.rbs"))) << "a bare name gets the extension";
    // A successful Save clears the changed flag and shows no message.
    EXPECT_FALSE(W().ControlsChanged());
    EXPECT_TRUE(Messages.empty());

    // The profile's bytes are kept so the end of the test can prove that a Load fills the controls
    // without writing the profile.
    const std::string profileBefore = ReadFile(Host.ProfilePath);
    // Both controls are moved away from the saved values, so only a real Load can bring back 230
    // and the 50 Hz check.
    W().MotorVoltageEdit->setText("100");
    W().MotorFreq60Chk->setChecked(true);
    ChosenFile = FilePath("motor.rbs");
    W().LoadButtonClick();
    EXPECT_EQ(FileRequests.back().mode, Dialogs::FileMode::Open);
    EXPECT_EQ(FileRequests.back().filter, "Rotobench Setup files (*.rbs)");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(W().MotorVoltageEdit->text(), "230");
    // The loaded value must reach both the edit's shown text and the parsed Values().
    EXPECT_EQ(W().Values().MotorVoltage, 230);
    EXPECT_TRUE(W().MotorFreq50Chk->isChecked());
    EXPECT_EQ(ReadFile(Host.ProfilePath), profileBefore);
}

// A setup saved without a window (setup_save of the JSON session) loads into the window as the
// setup the window itself saves: its Save after that Load writes the window's own file again.
TEST_F(SetupFilesTest, DocumentSavesAFileTheWindowLoadsAsItsOwn)
{
    // The window saves its own file first, as the reference that the document-made file must
    // round-trip to.
    ChosenFile = FilePath("window.rbs");
    W().SaveButtonClick();
    TSetupDocument document;
    document.Load(Host.ProfilePath, false);
    document.SaveFile(FilePath("document.rbs"), Host.ControlTypeName(), 0);
    // The voltage is changed before Load, so a Load that left it alone would make the two saved
    // files differ.
    W().MotorVoltageEdit->setText("230");
    ChosenFile = FilePath("document.rbs");
    W().LoadButtonClick();
    EXPECT_TRUE(Messages.empty());
    ChosenFile = FilePath("again.rbs");
    W().SaveButtonClick();
    // Byte-for-byte equality: any key the document writes differently, or any control the Load
    // leaves unset, shows up here.
    EXPECT_EQ(ReadFile(FilePath("again.rbs")), ReadFile(FilePath("window.rbs")));
}

// One foreign file: the bytes written to disk and the control type name the error must quote from
// them.
struct ForeignFileCase {
    const char* content;
    const char* namedType;
};

class ForeignFile : public SetupFilesTest, public ::testing::WithParamInterface<ForeignFileCase> {};

// A file of another control type is refused with one error, and neither the file on disk nor the
// window's controls may change.
TEST_P(ForeignFile, IsRefusedAndLeftAsItWas)
{
    const std::string file = FilePath("foreign.rbs");
    WriteFile(file, GetParam().content);
    W().MotorVoltageEdit->setText("230");
    ChosenFile = file;
    W().LoadButtonClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "File Open Error");
    EXPECT_EQ(Messages[0].text.toStdString(), "\t    File format mismatch error,\n  Selected File Control type is '" +
                                                  std::string(GetParam().namedType) +
                                                  "'\n Required Control type is 'Brushless Servo'");
    EXPECT_EQ(ReadFile(file), GetParam().content);
    EXPECT_EQ(W().MotorVoltageEdit->text(), "230");
}

// The cases are a brush file with CRLF line ends, a file with no Restore section (quoted as "No
// Info"), and the right type in lower case, which is still refused, so the type compare is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFile,
    ::testing::Values(ForeignFileCase{"[Restore]\r\nControl Type=Brush Servo\r\nMotor Voltage=12\r\n", "Brush Servo"},
                      ForeignFileCase{"just some notes\nwith two lines\n", "No Info"},
                      ForeignFileCase{"[Restore]\nControl Type=brushless servo\n", "brushless servo"}));

TEST_F(SetupFilesTest, LoadOfAMissingFileSaysItCouldNotOpenIt)
{
    ChosenFile = FilePath("nowhere.rbs");
    W().LoadButtonClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Open Error");
    EXPECT_EQ(Messages[0].text, "Could not open selected file.\n");
    // A failed Load must not create the file it could not open.
    EXPECT_FALSE(std::filesystem::exists(ChosenFile));
}

TEST_F(SetupFilesTest, LoadOfAFileFarLargerThanAnySetupIsRefusedBeforeItIsRead)
{
    const std::string file = FilePath("huge.rbs");
    // The content is the header, a ';' and MaximumBytes 'x' characters, so it is longer than
    // FileRead::MaximumBytes by the header's length plus one.
    const std::string content = "[Restore]\nControl Type=Brushless Servo\n;" + std::string(FileRead::MaximumBytes, 'x');
    WriteFile(file, content);
    W().MotorVoltageEdit->setText("230");
    ChosenFile = file;
    W().LoadButtonClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Read Error");
    // Only the start of the message is fixed here: it names the path and the file's exact size in
    // bytes.
    EXPECT_NE(Messages[0].text.toStdString().find("Unable to read " + file + ": the file is " +
                                                  std::to_string(content.size()) + " bytes, more than the"),
              std::string::npos)
        << Messages[0].text.toStdString();
    // Refusing before reading leaves both the file and the controls as they were.
    EXPECT_EQ(ReadFile(file), content);
    EXPECT_EQ(W().MotorVoltageEdit->text(), "230");
}

TEST_F(SetupFilesTest, CancelledDialogsChangeNothing)
{
    // An empty ChosenFile makes both dialogs report a cancel; neither action may show a message or
    // clear the flag set here.
    W().SetControlsChanged(true);
    ChosenFile.clear();
    W().SaveButtonClick();
    W().LoadButtonClick();
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(W().ControlsChanged());
}

TEST_F(SetupFilesTest, LoadAddsMissingKeysOfAMatchingFile)
{
    const std::string file = FilePath("partial.rbs");
    W().VF_Curve_Button->setEnabled(true);
    // The file holds only the type and the voltage; Load has to supply every other key, and it
    // writes them into that same file.
    WriteFile(file, "[Restore]\nControl Type=Brushless Servo\nMotor Voltage=150\n");
    ChosenFile = file;
    W().LoadButtonClick();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(W().Values().MotorVoltage, 150);
    EXPECT_FALSE(W().VF_Curve_Button->isEnabled());
    // The missing V/F key is written as "0", and the V/F curve button ends disabled though it was
    // enabled before the Load.
    EXPECT_EQ(Value(file, "Restore", "V/F Curve Entry Enabled"), "0");
}

TEST_F(SetupFilesTest, SavingOverAnExistingFileAsksAndKeepsItsOtherSections)
{
    const std::string file = FilePath("shared.rbs");
    // A Notes section that no setup key uses, so the test can see whether Save keeps sections it
    // does not own.
    const std::string original = "[Notes]\nOwner=bench 3\n[Restore]\nMotor Voltage=99\n";
    WriteFile(file, original);
    ChosenFile = file;
    W().MotorVoltageEdit->setText("240");
    W().SetControlsChanged(true);

    // Answers queues the replies to question boxes; No must leave the file and the changed flag
    // untouched.
    Answers = {Dialogs::Answer::No};
    W().SaveButtonClick();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "File Save Error");
    EXPECT_EQ(Messages[0].text, "File exists, Overwrite (Y/N)?");
    EXPECT_EQ(Messages[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_TRUE(W().ControlsChanged());

    // With Yes only the Restore values are replaced; Notes survives and the flag clears.
    Answers = {Dialogs::Answer::Yes};
    W().SaveButtonClick();
    EXPECT_EQ(Value(file, "Notes", "Owner"), "bench 3");
    EXPECT_EQ(Value(file, "Restore", "Motor Voltage"), "240");
    EXPECT_FALSE(W().ControlsChanged());
}

TEST_F(SetupFilesTest, SavingOverAReadOnlyFileFailsWholeAndSaysSo)
{
    const std::string file = FilePath("kept.rbs");
    const std::string original = "[Restore]\nMotor Voltage=99\n";
    WriteFile(file, original);
    // The file is made read-only for owner, group and others so the write after the overwrite
    // question fails.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    ChosenFile = file;
    W().MotorVoltageEdit->setText("240");
    W().SetControlsChanged(true);

    Answers = {Dialogs::Answer::Yes};
    W().SaveButtonClick();
    // Two messages: the overwrite question, answered Yes, then the write error.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].text, QString::fromStdString("Unable to write to " + file));
    EXPECT_EQ(ReadFile(file), original);
    // A failed write keeps the flag set, so the changes still count as unsaved.
    EXPECT_TRUE(W().ControlsChanged());
}

TEST_F(SetupFilesTest, BrushWindowRefusesABrushlessFile)
{
    // The brushless window writes brushless.rbs, and ChosenFile keeps pointing at it for the brush
    // window's Load.
    ChosenFile = FilePath("brushless.rbs");
    W().SaveButtonClick();
    // Host now reports a brush board, so the second window requires "Brush Servo".
    Host.ControlType = "Brush Servo";
    TfrmSetup1 brush(Host, Host);
    brush.LoadButtonClick();
    ASSERT_EQ(Messages.size(), 1u);
    // The error quotes both types, the file's and the required one.
    EXPECT_NE(Messages[0].text.indexOf("'Brushless Servo'"), -1);
    EXPECT_NE(Messages[0].text.indexOf("'Brush Servo'"), -1);
}

} // namespace
