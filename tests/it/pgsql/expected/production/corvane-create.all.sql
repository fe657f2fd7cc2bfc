CREATE DATABASE IF NOT EXISTS `shop`;

CREATE TABLE IF NOT EXISTS `shop`.`prod__events` (
  `id` BIGINT NOT NULL  COMMENT "",
  `ts` DATETIME NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`, `ts`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `ts`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__inh_child` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT "",
  `extra` INT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `v`, `extra`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `v`, `extra`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__inh_parent` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__logs` (
  `id` INT NOT NULL  COMMENT "",
  `at` DATE NOT NULL  COMMENT "",
  `what` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `at`, `what`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `at`, `what`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__scratch` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__uidx` (
  `b` INT NOT NULL  COMMENT "",
  `a` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`b`, `a`)
COMMENT ""
DISTRIBUTED BY HASH(`b`, `a`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__uidx_both` (
  `code` STRING NOT NULL  COMMENT "",
  `id` INT NOT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`code`)
COMMENT ""
DISTRIBUTED BY HASH(`code`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__uidx_expr` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `v`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__uidx_nullable` (
  `id` INT NULL  COMMENT "",
  `v` STRING NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `v`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__uidx_partial` (
  `id` INT NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `v`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `v`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `shop`.`prod__events_2024` (
  `id` BIGINT NOT NULL  COMMENT "",
  `ts` DATETIME NOT NULL  COMMENT "",
  `v` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`, `ts`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `ts`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
