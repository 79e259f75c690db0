# frozen_string_literal: true

require "minitest"
require "tempfile"

# The viewer the extension starts writes to this process's standard error (the
# extension hands it that descriptor): from here on a file, read after each test
# and passed on to the real standard error. A GTK critical or warning in it fails
# the test that was running; GTK prints them for a widget laid out or drawn into
# less room than it needs.
module ViewerOutput
  COMPLAINT = /Gtk-CRITICAL|Gtk-WARNING|pixman_region32_init_rect/

  @file = Tempfile.new("viewer-output")
  @read = 0
  @echo = $stderr.dup
  $stderr.reopen(@file.path, "a")
  $stderr.sync = true
  Minitest.after_run { unread }

  # What was written since the last call, passed on as it is.
  def self.unread
    text = File.binread(@file.path, nil, @read) || ""
    @read += text.bytesize
    @echo.write(text)
    text
  end

  # For a Minitest test class: each test ends with the check.
  module Check
    def after_teardown
      super
      complaints = ViewerOutput.unread.lines.grep(COMPLAINT)
      assert_empty complaints, "the viewer's output holds GTK's complaints"
    end
  end
end
