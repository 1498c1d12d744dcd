# Compiles SOURCES (paths below the repository) for one macOS target into OBJDIR, each object
# again only when its source or a header it includes changed. scripts/build-macos.sh runs it.
OBJECTS := $(patsubst %.cpp,$(OBJDIR)/%.o,$(SOURCES))

all: $(OBJECTS)

$(OBJDIR)/%.o: %.cpp $(OBJDIR)/flags
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

-include $(OBJECTS:.o=.d)
