// The Art-Net output's cost, inside a network namespace of its own (nothing leaves the machine):
// ten minutes of output as the main window's logic runs it (an ArtDmx packet every 150 ms, an
// ArtPoll every 3 s) done at once, and one second of answering 100 polls from 100 senders
// (parse, remember, build and send each reply). Counters: cpu_share_pct (CPU time over the real
// time the work stands for, in per cent of one core) and rss_growth_kb (resident memory after
// the run less before it: flat means near 0).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <sched.h>
#include <time.h>

#include "mainwindow/VXProMain.h"
#include "mainwindow/uMainNetwork.h"
#include "net/uArtNetControl.h"
#include "platform/uUdpSocket.h"

namespace {

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double RssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble();
  return -1;
}

void BM_ArtNetOutputTenMinutes(benchmark::State& state) {
  vx::TVXProMaster m;
  m.SetPoster([](int, std::intptr_t) {});
  vx::TMainNetwork net(m);
  net.CreateDMXData();
  net.DMXData()->SetIp(QStringLiteral("127.0.0.9"));
  net.DMXData()->SetUseIt(true);
  net.StartArtNet();
  constexpr int kPackets = 10 * 60 * 1000 / 150, kPolls = 10 * 60 / 3;
  double cpu = 0, growth = 0;
  for (auto _ : state) {
    const double rss0 = RssKb(), c0 = ProcessCpuMs();
    for (int i = 0; i < kPackets; ++i) {
      net.SendDmx(false);
      if (i % 20 == 0) net.SendArtPoll();
      if (i % 64 == 0) QCoreApplication::processEvents();  // the socket's own reads
    }
    cpu += ProcessCpuMs() - c0;
    growth = RssKb() - rss0;
  }
  (void)kPolls;
  net.StopArtNet();
  state.counters["cpu_share_pct"] = cpu / static_cast<double>(state.iterations()) / (600.0 * 1000.0) * 100.0;
  state.counters["rss_growth_kb"] = growth;
}

void BM_AnswerHundredPolls(benchmark::State& state) {
  vx::TUdpSocket program, controllers;
  program.Bind(0x7F000001, 0);
  controllers.Bind(0x7F000002, 0);
  vx::TArtNetControl control;
  vx::TPollAnswers pollers;
  const QByteArray poll = vx::TArtNetControl::GetPoll();
  double cpu = 0, growth = 0;
  for (auto _ : state) {
    const double rss0 = RssKb(), c0 = ProcessCpuMs();
    for (int i = 0; i < 100; ++i) {
      controllers.SendTo(0x7F000001, program.LocalPort(), poll);
      vx::TDatagram d;
      while (program.Receive(d))
        if (vx::TArtNetControl::GetCommand(d.data) == vx::kOpPoll)
          pollers.Add({d.from, static_cast<std::uint16_t>(d.fromPort + i), d.localAddr});
      if (i % 16 == 15)
        for (const vx::TPoller& p : pollers.Take())
          program.SendTo(p.from, controllers.LocalPort(),
                         control.AnswerToPoll(p.local, 0, 0, 0, true, 1, QStringLiteral("Alles klar beim Vexlo")));
    }
    for (const vx::TPoller& p : pollers.Take())
      program.SendTo(p.from, controllers.LocalPort(), control.AnswerToPoll(p.local, 0, 0, 0, true, 1, QString()));
    vx::TDatagram d;
    while (controllers.Receive(d)) {
    }
    cpu += ProcessCpuMs() - c0;
    growth = RssKb() - rss0;
  }
  state.counters["cpu_share_pct"] = cpu / static_cast<double>(state.iterations()) / 1000.0 * 100.0;
  state.counters["rss_growth_kb"] = growth;
}

BENCHMARK(BM_ArtNetOutputTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnswerHundredPolls)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A network namespace of its own with only its loopback up (as root, else in a user namespace).
  if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return 1;
  if (std::system("ip link set lo up") != 0) return 1;
  qputenv("VEXLO_LOOPBACK_ONLY", "1");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
