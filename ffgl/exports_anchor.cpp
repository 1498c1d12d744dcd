// The plug-in library's own translation unit; every symbol it exports comes from the kit's
// dispatcher, pulled in whole from the system's static library.
