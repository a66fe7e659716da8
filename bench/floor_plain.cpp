// The memory floor of a program on the C++ run-time: it starts, writes one line and ends.
#include <iostream>

int main() {
    std::cout << "floor" << std::endl;
    return 0;
}
