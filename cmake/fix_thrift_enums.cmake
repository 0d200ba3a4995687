# Gives every generated enum a fixed underlying type. Decoders store whatever i32
# arrives (stored files and peers may carry values the enum does not name), and
# without a fixed type such values are undefined behaviour.
file(READ "${HEADER}" content)
string(REPLACE "  enum type {" "  enum type : int32_t {" content "${content}")
file(WRITE "${HEADER}" "${content}")
