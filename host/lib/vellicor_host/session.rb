# frozen_string_literal: true

module VellicorHost
  # One viewer connection as the host runs it: start the viewer, stream the
  # model, then run the host's message loop. The loop pumps the viewer's
  # messages (VLHost.pump) and acts on what the callbacks queued, as the
  # host's observers would: a reload sends the model again, a camera or sun
  # change made in the viewer comes back as the host's own camera or sun
  # update (the extension drops that one camera, so nothing is rendered twice).
  # With a document (a registered host document's handle) the extension imports
  # the model from it instead of the script streaming it.
  class Session
    # How often the loop asks whether the viewer still runs: a viewer that ends
    # without a word (killed, crashed) sends no on_renderer_quit.
    ALIVE_CHECK_SECONDS = 0.25

    attr_reader :model, :interface, :callbacks

    def initialize(model, interface:, pump:, logger: nil, document: nil)
      @model = model
      @document = document
      @interface = interface
      @pump = pump
      @logger = logger
      @callbacks = Callbacks.new(self)
      @requests = []
      @closed = false
      @next_alive_check = 0.0
    end

    def start
      @interface.init_renderer(@callbacks, nil)
      send_model
      self
    end

    def closed? = @closed
    def request(what) = @requests << what

    def log(event)
      @logger&.call(event)
    end

    # Pumps for at most seconds (forever when nil) or until the viewer is gone.
    # Returns false once the viewer has closed.
    def run(seconds = nil, slice: 0.05)
      deadline = seconds && now + seconds
      until @closed
        @pump.pump(slice)
        handle_requests
        check_alive
        break if deadline && now >= deadline
      end
      !@closed
    end

    # The host's own camera moved (a script or its user): tell the viewer.
    def move_camera(camera)
      @model.camera = camera
      exporter.send_camera(camera)
    end

    def quit
      @interface.quit unless @closed
      @closed = true
    end

    private

    def exporter = Exporter.new(@interface)

    def send_model
      @document ? exporter.import(@document, @model) : exporter.export(@model)
    rescue RuntimeError
      # do_import raises once the viewer is gone: the loop ends as for a closed one.
      raise if @interface.is_alive

      @closed = true
    end
    def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

    # The schedule outlives each run, so a host that runs the loop in short turns
    # (as the demo does) asks as often as one that runs it for long.
    def check_alive
      return if @closed || now < @next_alive_check

      @closed = true unless @interface.is_alive
      @next_alive_check = now + ALIVE_CHECK_SECONDS
    end

    def handle_requests
      until @requests.empty?
        case @requests.shift
        when :reload
          @interface.init_reload
          send_model
        when :camera
          exporter.send_camera(@model.camera)
        when :shadow
          exporter.send_background(@model.shadow_info)
          exporter.send_camera(@model.camera)
        when :closed
          @closed = true
        end
      end
    end
  end
end
