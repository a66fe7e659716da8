# Read by ctest before it runs a test: every test inherits MX8K_NO_BUILTIN_PORTS, so that no
# program under test can fall back to the machine's own serial ports, however ctest is started.
set(ENV{MX8K_NO_BUILTIN_PORTS} 1)
