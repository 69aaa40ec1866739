// Qt Serial Port wants an application object for its notifiers; the tests make one.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TQtCoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_application = std::make_unique<QCoreApplication>(m_argc, m_argv); }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "link_pty_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

const ::testing::Environment* const QtCore = ::testing::AddGlobalTestEnvironment(new TQtCoreEnvironment);

}
