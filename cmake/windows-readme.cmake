# Writes the zip's README.txt as every Notepad since Windows 7 shows it:
# UTF-8 with a byte-order mark and CR LF line ends.
#   cmake -DIN=README.txt -DOUT=stage/README.txt -P windows-readme.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUT} "${bom}${text}")
