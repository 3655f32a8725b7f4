#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Registers a Qt Test class under the stem of its source file (tst_date.cpp → "tst_date").
// The test executable of a folder runs the class named on its command line, or all.
namespace vst::test {

void registerTest(const char *file, std::function<QObject *()> make);

template <class T>
struct Registrar {
    explicit Registrar(const char *file) { registerTest(file, [] { return new T; }); }
};

// The private folder that stands in for HOME in this run.
QString homeDir();
// The build tree (for generated files such as the template database).
QString buildDir();
QString sourceDir();

// Points the three online services at a closed loopback port, so that a window a
// test opens never reaches a server that happens to run on this machine. Every
// test run starts so; a test that pointed them at its own server ends with this.
void closeServiceAddresses();

} // namespace vst::test

#define VESTORIA_TEST(Class) static ::vst::test::Registrar<Class> vestoria_registrar_##Class(__FILE__);
