#include "tabrix/app/tabrix_app.h"

int main(int argc, char** argv) {
  tabrix::CTabrixApp app(argc, argv);
  return app.InitInstance();
}
