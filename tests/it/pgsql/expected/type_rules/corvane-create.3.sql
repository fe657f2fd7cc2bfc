CREATE DATABASE IF NOT EXISTS `crm`;

CREATE TABLE IF NOT EXISTS `crm`.`Mixed Schema__Odd Table` (
  `k` INT NOT NULL  COMMENT "",
  `v` LARGEINT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`k`)
COMMENT ""
DISTRIBUTED BY HASH(`k`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__contacts` (
  `id` INT NULL  COMMENT "",
  `changed_at` DATETIME NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`, `changed_at`)
COMMENT ""
DISTRIBUTED BY HASH(`id`, `changed_at`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__log_2023` (
  `id` BIGINT NOT NULL  COMMENT "",
  `at` DATETIME NOT NULL  COMMENT "",
  `what` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`audit__log_2024` (
  `id` BIGINT NOT NULL  COMMENT "",
  `at` DATETIME NOT NULL  COMMENT "",
  `what` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE TABLE IF NOT EXISTS `crm`.`public__contacts` (
  `id` INT NOT NULL  COMMENT "",
  `email` STRING NOT NULL  COMMENT "",
  `full_name` STRING NULL  COMMENT "",
  `tags` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
