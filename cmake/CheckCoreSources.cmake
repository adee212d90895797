# cmake -DSOURCE_DIR=... -P CheckCoreSources.cmake
# Fails when a core folder reads a clock, sleeps or includes Qt. The core is driven by
# timers that a host delivers; only the serial port's reader thread and its bounded
# waits (serial/SerialPort.*) touch real time.
cmake_policy(VERSION 3.25)
set(core_folders platform image serial flash protection)
set(exceptions serial/SerialPort.cpp serial/SerialPort.h)
set(rules
  "#include[ \t]*<Q[A-Za-z]*[/>]|includes Qt"
  "#include[ \t]*<chrono>|includes <chrono>"
  "#include[ \t]*<thread>|includes <thread>"
  "(steady|system|high_resolution)_clock|reads a std::chrono clock"
  "clock_gettime|gettimeofday|reads the system clock"
  "[^A-Za-z_](sleep|usleep|nanosleep|sleep_for|sleep_until)[ \t]*\\(|sleeps")
set(found "")
foreach(folder ${core_folders})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    if(f IN_LIST exceptions)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${f} lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      foreach(rule ${rules})
        string(REPLACE "|" ";" parts "${rule}")
        list(POP_BACK parts what)
        list(JOIN parts "|" pattern)
        if(line MATCHES "${pattern}")
          string(APPEND found "${f}:${n}: ${what}: ${line}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the core must not read a clock, sleep or include Qt:\n${found}")
endif()
message(STATUS "core sources: no clock, no sleep, no Qt")
