/*
 * Makes one offscreen QApplication for the whole run through a Google Test global environment. It
 * also points each window test's settings store at a folder under the test's path.
 */
#include "GuiTest.h"

#include <QApplication>
#include <QSettings>

#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A platform set in the environment wins. The default must be set before the QApplication
        // is built.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // These are static because QApplication keeps using argc and argv after it is constructed.
        static int argc = 1;
        static char name[] = "celwright-tests";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const qtEnvironment
    = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

void GuiTest::SetUp()
{
    CoreTest::SetUp();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       path(QStringLiteral("settings")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       path(QStringLiteral("settings")));
}
