// The session's remembered setup: read from the board profile, edited in memory by the setup
// windows and the JSON commands, sent by a download and stored once the board has taken it. The
// telemetry's speed formula follows the setup the board holds.
#include "session/BoardSession.h"

#include "config/ConfigFile.h"

#include <algorithm>
#include <exception>

TSetupDocument& TBoardSession::Setup()
{
    if (!m_setupLoaded || m_setupPath != BoardProfilePath() || m_setupBrush != (m_board.SetupFormType != 0))
        LoadSetup();
    return m_setup;
}

void TBoardSession::LoadSetup()
{
    const std::string path = BoardProfilePath();
    const bool brush = m_board.SetupFormType != 0;
    const bool sameProfile = m_setupLoaded && path == m_setupPath && brush == m_setupBrush;
    m_setupLoaded = true;
    m_setupPath = path;
    m_setupBrush = brush;
    TSetupDocument held;
    try {
        // A session without an application directory (the rigs) has no files to read.
        if (m_appDirectory.empty())
            held.LoadDefaults(brush);
        else
            held.Load(path, brush);
        m_setupError.clear();
    } catch (const std::exception& error) {
        // The connection goes on with the defaults; the setup's commands report why.
        held.LoadDefaults(brush);
        m_setupError = "the remembered setup could not be read: " + std::string(error.what());
    }
    m_heldSetup = held;
    // Edits not yet downloaded survive a new identify of the same board kind.
    if (!sameProfile)
        m_setup = std::move(held);
    ApplyHeldSetup();
}

void TBoardSession::ApplyHeldSetup()
{
    Telemetry.RpmFormulaType = static_cast<uint8_t>(RpmFormulaFor(m_heldSetup.Feedback(), m_board.RpmFormulaType));
    if (const std::optional<int> ppr = m_heldSetup.EncoderPPR())
        Telemetry.EncoderPPR = *ppr;
    Telemetry.VelocityMode = m_heldSetup.VelocityMode();
    if (const std::optional<int> poles = m_heldSetup.MotorPoles())
        Telemetry.MotorPoles = *poles;
}

TBlockTiming TBoardSession::BlockTiming() const
{
    return {Link.OscillatorMHz(), m_board.PwmTimerPreScaler, m_board.VelocityPulseDecimation, m_board.Timer5PreScaler};
}

std::optional<std::string> TBoardSession::CheckDownload(uint16_t& checksum)
{
    if (!SetupError().empty())
        return SetupError();
    uint8_t block[SetupBlockLength] = {};
    return Setup().BuildBlock(BlockTiming(), block, checksum);
}

std::optional<std::string> TBoardSession::PrepareDownload()
{
    uint16_t checksum = 0;
    uint8_t block[SetupBlockLength] = {};
    if (std::optional<std::string> refusal = Setup().BuildBlock(BlockTiming(), block, checksum))
        return refusal;
    Link.HandOverSetupBlock(block, SetupBlockLength);
    Data.DownloadedChecksum = checksum;
    m_sentSetup = m_setup;
    return std::nullopt;
}

std::string TBoardSession::StoreDownloadedSetup()
{
    // A block handed over by other means is nothing the session can describe.
    if (!m_sentSetup)
        return {};
    // The board holds what was sent, whether or not the profile can say so.
    m_heldSetup = *m_sentSetup;
    ApplyHeldSetup();
    if (m_appDirectory.empty())
        return {};
    m_storeFailedOnRead = false;
    try {
        m_sentSetup->Store(BoardProfilePath(), m_board.ControlTypeName, Data.DownloadedChecksum);
    } catch (const TConfigReadError& error) {
        m_storeFailedOnRead = true;
        return error.what();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

int TBoardSession::SpeedLimit() { return std::min(Setup().SpeedLimit(), m_heldSetup.SpeedLimit()); }
