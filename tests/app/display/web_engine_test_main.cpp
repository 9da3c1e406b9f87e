// main() of the tests that run Qt WebEngine. The application object the tests create is
// deleted here, once every test has run: that ends the web engine's threads in order.
// Left to the exit handlers, the engine's threads still run while the process's static
// objects go, and the process could end by a signal after every test had passed.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  delete QCoreApplication::instance();
  return result;
}
