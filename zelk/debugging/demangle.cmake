# The C++ symbol demangler.
