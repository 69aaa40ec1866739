/*
 * Adapts the program's board session to a port, clock and open or close callbacks supplied by the
 * caller, with a view that draws nothing. The view counts connects, aborts and stored setups, and
 * also acts as the board profile. After a download, SetupStored copies the block's checksum into
 * ProfileChecksum. DescribeBoard then reports that checksum to the session as the board's
 * downloaded checksum.
 */
#include "SequencerRig.h"
#include "support/SessionInside.h"

#include <utility>

void TNullSessionView::SetupStored(const std::string&)
{
    // Every call counts, whatever the failure text says.
    ++m_counters.Downloads;
    // Copying the sent block's checksum into the profile makes the next board description report a
    // checksum that matches the session's download.
    ProfileChecksum = BlockChecksum;
}

std::string TNullSessionView::SpeedEditText() const { return std::to_string(Session->SpeedSetpoint()); }

void TNullSessionView::SetSpeedEditText(const std::string& text)
{
    // The edit box holds no text of its own, so setting it goes straight into the session's speed
    // setpoint.
    Session->SetSpeedSetpoint(TSequencer::TextToInt(text));
}

namespace {

// The rig's board: the telemetry's own scaling and the usual refresh rate, with the checksum
// the rig's stand-in profile remembers.
TBoardDescription RigBoardDescription(uint16_t profileChecksum)
{
    // A default-built TTelemetry supplies the scaling, so the description's limits match what the
    // telemetry expects.
    const TTelemetry defaults;
    TBoardDescription board;
    const int32_t maxReceived[3] = {defaults.CurrentRMaxReceived, defaults.CurrentYMaxReceived,
                                    defaults.CurrentBMaxReceived};
    for (int phase = 0; phase < 3; ++phase) {
        board.Phases[phase].Show = true;
        board.Phases[phase].MaxReceived = maxReceived[phase];
    }
    board.TemperatureMaxReceived = defaults.TemperatureMaxReceived;
    board.TemperatureMaxValue = defaults.TemperatureMaxValue;
    board.TemperatureMinReceived = defaults.TemperatureMinReceived;
    board.TemperatureMinValue = defaults.TemperatureMinValue;
    // Taking the rate from a default TSequencerData keeps the rate PollCycleTicks is computed from
    // equal to the one the board is told.
    board.StatusRefreshRate = TSequencerData{}.StatusRefreshRate;
    board.RpmFormulaType = defaults.RpmFormulaType;
    board.VelocityPulseDecimation = defaults.VelocityPulseDecimation;
    board.Timer5PreScaler = defaults.Timer5PreScaler;
    board.HistoryLength = defaults.HistoryLength;
    board.DeviceName = "Simulated board";
    board.DownloadedChecksum = profileChecksum;
    return board;
}

} // namespace

// m_view is declared before Session, so it is already built when its reference is handed over. The
// 32-bit clock is widened to the session's 64-bit one.
TSequencerRig::TSequencerRig(ISerialPort& port, std::function<int32_t()> clockMs, std::function<bool()> openPort,
                             std::function<void()> closePort)
    : Session(
          port, [clock = std::move(clockMs)] { return static_cast<int64_t>(clock()); }, std::move(closePort), m_view),
      m_port(port), m_openPort(std::move(openPort))
{
    // The view needs the session to read and set the speed text, and it can only get it once the
    // session exists.
    m_view.Session = &Session;
    // The port name and baud are ignored; only the caller's open callback decides.
    Session.OpenPort = [this](const std::string&, int) -> std::optional<std::string> {
        if (m_openPort())
            return std::nullopt;
        return "the rig's line did not open";
    };
    Session.DescribeBoard = [this](uint8_t, uint8_t, const TBoardDescription&) {
        return RigBoardDescription(m_view.ProfileChecksum);
    };
    // The name only has to be set for the session to open. The rate stays whatever the session
    // already uses.
    Session.SetPort("loopback", Session.BaudRate());
    Session.LoadBoardProfile();
}

bool TSequencerRig::Connect() { return Session.Connect({}).Accepted(); }

void TSequencerRig::Disconnect() { Session.Disconnect({}); }

void TSequencerRig::RequestRun(int32_t rpm) { Session.Run(rpm, {}); }

void TSequencerRig::RequestStop() { Session.Stop({}); }

// The request is for the opposite of the direction currently shown, so each call toggles it.
void TSequencerRig::RequestDirection() { Session.Direction(!Inside(Session).Shown.ForwardDirection, {}); }

void TSequencerRig::RequestDownload(const TSetupEntries& values)
{
    Session.Setup().Assign(values);
    // The session builds the block from its setup; its checksum is the one the profile will hold.
    if (Session.Download({}).Accepted())
        m_view.BlockChecksum = Session.DownloadedChecksum();
}

TSetupEntries SoakSetup()
{
    return {{"Motor Voltage", "200"},        {"Motor Current", "5"},          {"Motor Speed", "1500"},
            {"System Voltage Limit", "400"}, {"System Current Limit", "6.3"}, {"System Speed Limit", "2250"},
            {"Speed Loop Kp", "0.713"},      {"Speed Loop Ki", "0.613"},      {"Speed Loop Kd", "0.172"},
            {"Current Loop Kp", "0.5"},      {"Current Loop Ki", "0.25"},     {"Current Loop Kd", "0.125"},
            {"Accelaration Rate", "60"},     {"Deceleration Rate", "40"},     {"Input Voltage", "230"}};
}
