// The block's field table against the simulated board's own reading of the block: each field
// lands where the board looks for it, and whole random setups arrive as the board reads them.
#include "board/BoardSetup.h"
#include "link/SetupBlock.h"
#include "setup/SetupDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

// Found by the test framework beside the type it prints.
void PrintTo(const TBoardSetupReading& r, std::ostream* out)
{
    *out << "{voltage " << r.MotorVoltage << ", current " << r.MotorCurrentTenths << ", speed " << r.MotorSpeed << "/"
         << r.RatedRps << ", poles " << r.MotorPoles << ", ppr " << r.EncoderPulses << ", limits " << r.VoltageLimit
         << "/" << r.CurrentLimitTenths << "/" << r.SpeedLimit << ", gains " << r.SpeedKp << "/" << r.SpeedKi << "/"
         << r.SpeedKd << "/" << r.CurrentKp << "/" << r.CurrentKi << "/" << r.CurrentKd << ", rates "
         << r.AccelerationRate << "/" << r.DecelerationRate << ", input " << r.InputVoltage << ", pwm "
         << r.PwmKiloHertz << (r.PwmCentreAligned ? "c" : "e") << "}";
}

namespace {

using R = TBoardSetupReading;

// Where the board finds each setup key's value. Written from the board's side: the code's
// table must name exactly these keys.
const std::map<std::string, int R::*> BoardMemberOf = {
    {"Motor Voltage", &R::MotorVoltage},
    {"Motor Current", &R::MotorCurrentTenths},
    {"Motor Speed", &R::MotorSpeed},
    {"Motor Poles Selection Index", &R::MotorPoles},
    {"Encoder PPR", &R::EncoderPulses},
    {"System Voltage Limit", &R::VoltageLimit},
    {"System Current Limit", &R::CurrentLimitTenths},
    {"System Speed Limit", &R::SpeedLimit},
    {"Speed Loop Kp", &R::SpeedKp},
    {"Speed Loop Ki", &R::SpeedKi},
    {"Speed Loop Kd", &R::SpeedKd},
    {"Current Loop Kp", &R::CurrentKp},
    {"Current Loop Ki", &R::CurrentKi},
    {"Current Loop Kd", &R::CurrentKd},
    {"Accelaration Rate", &R::AccelerationRate},
    {"Deceleration Rate", &R::DecelerationRate},
    {"Input Voltage", &R::InputVoltage},
    {"PWM Frequency", &R::PwmKiloHertz},
};

R Read(const TSetupBlockInput& input)
{
    TSetupBlock block{};
    BuildSetupBlock(input, block.data());
    return ReadSetupBlock(block);
}

TEST(SetupBlockFields, NameTheKeysTheBoardReads)
{
    std::set<std::string> tableKeys;
    for (const TBlockField& field : SetupBlockFields())
        EXPECT_TRUE(tableKeys.insert(field.Key).second) << field.Key << " twice";
    std::set<std::string> boardKeys;
    for (const auto& [key, member] : BoardMemberOf)
        boardKeys.insert(key);
    EXPECT_EQ(tableKeys, boardKeys);
}

// One field set at a time, everything else 0: the board sees that value, in that member, and no
// other member moves, so no two fields overlap and none lands in a byte the builder fills.
TEST(SetupBlockFields, EachLandsWhereTheBoardReadsItAndNowhereElse)
{
    struct TProbe {
        const char* key;
        double value;
        int brushless; // what the board reads in each configuration; -1: the block leaves it 0
        int brush;
    };
    // Integers with bits above the field's room, so that a wrong width shows.
    const TProbe probes[] = {
        {"Motor Voltage", 0x3A5, 0x1A5, 0xA5},     {"Motor Current", 12.5, 125, 125},
        {"Motor Speed", 0x13039, 0x3039, 0x3039},  {"Motor Poles Selection Index", 0x1A5, 0xA5, -1},
        {"Encoder PPR", 0x1BEEF, 0xBEEF, 0xBEEF},  {"System Voltage Limit", 0x3A5, 0x1A5, 0xA5},
        {"System Current Limit", 20.75, 207, 207}, {"System Speed Limit", 0x1BEEF, 0xBEEF, 0xBEEF},
        {"Speed Loop Kp", 0.5, 127, 127},          {"Speed Loop Ki", 0.25, 63, 63},
        {"Speed Loop Kd", 0.75, 191, 191},         {"Current Loop Kp", 0.5, 127, -1},
        {"Current Loop Ki", 0.25, 63, -1},         {"Current Loop Kd", 0.75, 191, -1},
        {"Accelaration Rate", 0x1A5, 0xA5, -1},    {"Deceleration Rate", 0x15A, 0x5A, -1},
        {"Input Voltage", 0x3A5, 0x1A5, -1},       {"PWM Frequency", 37, 37, -1},
    };
    for (const TSetupConfiguration configuration : {TSetupConfiguration::Brushless, TSetupConfiguration::Brush}) {
        const bool brushless = configuration == TSetupConfiguration::Brushless;
        TSetupBlockInput zero;
        zero.Configuration = configuration;
        const R baseline = Read(zero);
        for (const TProbe& probe : probes) {
            SCOPED_TRACE(std::string(probe.key) + (brushless ? " brushless" : " brush"));
            const TBlockField* field = BlockFieldOf(probe.key);
            ASSERT_NE(field, nullptr);
            TSetupBlockInput input = zero;
            if (field->Whole)
                input.*field->Whole = static_cast<int32_t>(probe.value);
            else
                input.*field->Real = static_cast<float>(probe.value);
            R expected = baseline;
            const int value = brushless ? probe.brushless : probe.brush;
            if (value >= 0)
                expected.*BoardMemberOf.at(probe.key) = value;
            if (value >= 0 && field->Encoding == TBlockEncoding::RatedSpeed)
                expected.RatedRps = (static_cast<int>(probe.value) / 60) & 0xFF;
            EXPECT_EQ(Read(input), expected);
        }
    }
}

// What the board must read for a field of a setup the document holds, worked out from the texts.
int BoardValue(const TBlockField& field, const TSetupDocument& document)
{
    const std::string& text = document.Text(field.Key);
    const bool brushless = !document.Brush();
    switch (field.Encoding) {
    case TBlockEncoding::Byte:
        if (field.Key == std::string("Motor Poles Selection Index"))
            return (std::stoi(text) + 1) * 2; // the list holds 2, 4, 6 ...
        return std::stoi(text) & (field.Bit8Flag >= 0 && brushless ? 0x1FF : 0xFF);
    case TBlockEncoding::Word:
    case TBlockEncoding::RatedSpeed: return std::stoi(text) & 0xFFFF;
    case TBlockEncoding::Tenths: return static_cast<int>(std::trunc(static_cast<double>(std::stof(text)) * 10)) & 0xFF;
    case TBlockEncoding::Gain: {
        const std::map<std::string, float TSetupRanges::*> maxima = {
            {"Speed Loop Kp", &TSetupRanges::SpeedLoopKPMax},     {"Speed Loop Ki", &TSetupRanges::SpeedLoopKIMax},
            {"Speed Loop Kd", &TSetupRanges::SpeedLoopKDMax},     {"Current Loop Kp", &TSetupRanges::CurrentLoopKPMax},
            {"Current Loop Ki", &TSetupRanges::CurrentLoopKIMax}, {"Current Loop Kd", &TSetupRanges::CurrentLoopKDMax}};
        const double maximum = document.Ranges().*maxima.at(field.Key);
        return static_cast<int>(std::trunc(static_cast<double>(std::stof(text)) / maximum * 255)) & 0xFF;
    }
    case TBlockEncoding::PwmSetting: {
        const int kiloHertz[] = {4, 8, 10, 16, 20, 30}; // the list's items
        return kiloHertz[std::stoi(text)];
    }
    }
    return -1;
}

// Whole setups, drawn from a fixed seed among the values the document accepts, arrive at the
// board as block fields: each value in its encoding, not as its text, which the encodings round.
TEST(SetupBlockFields, RandomSetupsArriveAsTheBoardReadsThem)
{
    std::mt19937 random(20261217);
    std::map<std::string, int> varied;
    for (int round = 0; round < 120; ++round) {
        TSetupDocument document;
        document.LoadDefaults(round % 3 == 2);
        const TSetupConfiguration configuration =
            document.Brush() ? TSetupConfiguration::Brush : TSetupConfiguration::Brushless;
        for (const TBlockField& field : SetupBlockFields()) {
            if (!field.Carries(configuration))
                continue;
            const double current = std::stod(document.Text(field.Key));
            // Near the present value, where the document's rules let most draws through.
            std::uniform_real_distribution<double> near(0, std::max(current * 2, 16.0));
            for (int draw = 0; draw < 20; ++draw) {
                const double value = near(random);
                const bool whole = field.Whole != nullptr;
                char text[32];
                std::snprintf(text, sizeof text, whole ? "%.0f" : "%.3f", whole ? std::floor(value) : value);
                if (!document.Change({{field.Key, text}})) {
                    ++varied[field.Key];
                    break;
                }
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        TSetupBlock block{};
        uint16_t checksum = 0;
        const std::optional<std::string> refusal = document.BuildBlock({20, 1, 1, 1}, block.data(), checksum);
        ASSERT_FALSE(refusal) << *refusal;
        const R reading = ReadSetupBlock(block);
        for (const TBlockField& field : SetupBlockFields()) {
            if (!field.Carries(configuration))
                continue;
            EXPECT_EQ(reading.*BoardMemberOf.at(field.Key), BoardValue(field, document)) << field.Key;
        }
        EXPECT_EQ(reading.RatedRps, (std::stoi(document.Text("Motor Speed")) / 60) & 0xFF);
        EXPECT_EQ(reading.MotorFrequencyHz, document.Brush() ? 0 : 60);
    }
    // Every field took other values than its default now and then, or the round trip shows nothing.
    for (const TBlockField& field : SetupBlockFields())
        EXPECT_GT(varied[field.Key], 10) << field.Key;
}

} // namespace
