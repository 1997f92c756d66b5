// bare_start.cpp - the floor every start-up figure is measured against: a
// C++ program that prints one line and ends, with the standard library and
// nothing of the project.
#include <iostream>

int main() {
    std::cout << "started" << std::endl;
    return 0;
}
