#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests of the threads that wake the event loop, with an application object for the whole run;
// they need no widgets.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
