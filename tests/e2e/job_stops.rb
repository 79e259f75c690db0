# frozen_string_literal: true

# One table of the ways a user stops the viewer's long jobs (an image capture, a
# movie, a light-map bake) and of the moments they do it, read off the job's gauge
# as the user sees it. A cancel (the progress window's Cancel, Escape in it, the
# window manager's close of it) takes the progress window away within a second; a
# close (the window manager's close of the main window, the host's quit) ends the
# viewer within three. The bounds are stretched as every wait is (ViewerUser#bound:
# a sanitizer build, a busy machine); each table reports its figures against them.
#
# Escape goes where the keyboard is, as a user's key does: the progress window takes
# the keyboard as it shows.
#
# Needs ViewerUser, and host_quits (the host's quit) from the test.
module JobStops
  CANCEL_LIMIT = 1.0
  CLOSE_LIMIT = 3.0

  # Each answers true once done; the stop is counted from its return. VL_STOP_WAY
  # (a way's name in lower case, words joined by "_", no apostrophes) keeps one way
  # of a table: the suite runs each way as a test of its own.
  CANCELS = {
    "its Cancel button" => lambda { |user, pid|
      progress = user.progress_window
      progress && user.driver("click", pid, progress.width / 2, progress.height - 20, ViewerUser::PROGRESS)
    },
    "Escape" => ->(user, _pid) { user.driver("press", "Escape", 40) },
    "the window manager's close of it" => ->(user, pid) { user.driver("close", pid, ViewerUser::PROGRESS) }
  }.freeze

  CLOSES = {
    "the window manager's close" => ->(user, pid) { user.driver("close", pid) },
    "the host's quit" => ->(user, _pid) { user.host_quits || true }
  }.freeze
  # The host's quit waits for the viewer: it is counted from its call.
  COUNTED_FROM_THE_CALL = ["the host's quit"].freeze

  # The moments by name, each as the share of the gauge whose first reading at or
  # above it is the moment: "at once" is the first reading, "at the last reading"
  # the share the job shows last (the job's own). The stress script
  # (tests/e2e/stress/jobs_stopped_at_random_moments) asks for VL_STOP_ROUNDS
  # moments chosen without looking instead, from the seed VL_STOP_SEED.
  def self.moments(inside:, last:)
    rounds = Integer(ENV.fetch("VL_STOP_ROUNDS", "0"))
    if rounds.positive?
      random = Random.new(Integer(ENV.fetch("VL_STOP_SEED", "47")))
      return (1..rounds).to_h do |round|
        share = (random.rand * last).round(2)
        ["at random moment #{round} (#{share})", share]
      end
    end
    { "at once" => 0.0, "at the first 25 % reading" => 0.25, "inside" => inside, "at the last reading" => last }
  end

  # Reads the gauge of the job that has just begun until the moment's reading,
  # stops the job there the way given and waits for it to go: the seconds from the
  # stop to the progress window's going (a cancel) or to the viewer's end (a
  # close), or nil when the job ended before the stop reached it. row names it.
  def stop_job_at(share, row, way, close:)
    stop = (close ? CLOSES : CANCELS).fetch(way)
    pid = viewer_pid
    readings = []
    stopped_at = nil
    begun_by = now + bound(60)
    deadline = now + bound(300)
    until stopped_at || now > deadline
      picture = progress_window
      if picture.nil?
        return nil if readings.any? && !shown?(ViewerUser::PROGRESS)

        flunk "#{row}: the job began" if now > begun_by
        pump(0.05)
        next
      end
      fraction = gauge_fraction(picture)
      readings << fraction if fraction
      next pump(0.02) unless fraction && fraction >= share

      called_at = now
      done = stop.call(self, pid)
      return nil if !done && !shown?(ViewerUser::PROGRESS)

      assert done, "#{row}: done"
      stopped_at = COUNTED_FROM_THE_CALL.include?(way) ? called_at : now
    end
    refute_nil stopped_at, "#{row}: the gauge reached #{share}: #{readings}"
    gone = wait_for((close ? CLOSE_LIMIT : CANCEL_LIMIT) + 10) { close ? viewer_pid.nil? : !shown?(ViewerUser::PROGRESS) }
    seconds = now - stopped_at
    assert gone, "#{row}: the #{close ? "viewer" : "progress window"} goes"
    puts format("%-58s at %.2f (%s): %s after %.2f s", row, readings.last, readings.last(6).map { |r| r.round(2) }.join(" "),
                close ? "the viewer ended" : "the progress window went", seconds)
    seconds
  end

  # The way's name as VL_STOP_WAY gives it.
  def self.way_key(way) = way.downcase.delete("'").gsub(/[^a-z0-9]+/, "_")

  # The ways of a table that this run takes (all of them without VL_STOP_WAY).
  def self.chosen(ways)
    key = ENV.fetch("VL_STOP_WAY", "")
    return ways if key.empty?

    chosen = ways.select { |way, _| way_key(way) == key }
    raise ArgumentError, "VL_STOP_WAY=#{key} names none of #{ways.keys.map { |way| way_key(way) }}" if chosen.empty?

    chosen
  end

  # Every row of the table for one job and one kind of stop (CANCELS or CLOSES):
  # start runs before each row (and starts the job: it is given the way and the
  # moment's name), the block after it (what the row leaves, given the row's name
  # and the way). A job that ended before the moment's reading is started once more.
  # Every row runs before the times are judged, so that the table reports them all.
  def each_stop(moments, ways, close:, start:)
    promise = close ? CLOSE_LIMIT : CANCEL_LIMIT
    times = {}
    JobStops.chosen(ways).each_key do |way|
      moments.each do |moment, share|
        row = "#{way} #{moment}"
        seconds = nil
        2.times do
          start.call(way, moment)
          seconds = stop_job_at(share, row, way, close: close)
          break if seconds
        end
        refute_nil seconds, "#{row}: the job ran that long"
        times[row] = [seconds, bound(promise)]
        yield row, way if block_given?
      end
    end
    late = times.reject { |_, (seconds, limit)| seconds < limit }
    assert late.empty?, late.map { |row, (seconds, limit)| "#{row}: #{seconds.round(2)} s, not within #{promise} s (#{limit.round(2)} s here)" }.join("; ")
  ensure
    puts JobStops.report(close ? "close" : "cancel", promise, times.values) unless times.to_h.empty?
  end

  # What a table measured against its promise: "cancel: 35 of 36 within 1 s, slowest
  # 1.12 s; 36 within the bound of this load and build (1.84 s)". times: [seconds, bound].
  def self.report(kind, promise, times)
    slowest = times.map(&:first).max
    format("%s: %d of %d within %g s, slowest %.2f s; %d within the bound of this load and build (%.2f s)",
           kind, times.count { |seconds, _| seconds < promise }, times.size, promise, slowest,
           times.count { |seconds, limit| seconds < limit }, times.map(&:last).max)
  end
end
